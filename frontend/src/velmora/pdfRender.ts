// A chosen PDF's pages for the velmora page: WebP at quality 0.8, as Base64 without its prefix.
import { pdfPageImages } from '../documents/pdfPageImages';

const kQuality = 0.8;

function decodeBase64(base64: string): Uint8Array {
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

// Throws when the PDF cannot be read.
export async function renderPdfPages(base64: string): Promise<string[]> {
  const urls = await pdfPageImages(decodeBase64(base64), kQuality);
  return urls.map((url) => url.slice(url.indexOf(',') + 1));
}
