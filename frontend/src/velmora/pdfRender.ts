// A chosen PDF's pages for the velmora page: WebP at quality 0.8, as Base64 without its prefix.
import { base64Bytes } from '../ui/converterFiles';
import { pdfPageImages } from '../ui/pdfPageImages';

const kQuality = 0.8;

// Throws when the PDF cannot be read.
export async function renderPdfPages(base64: string): Promise<string[]> {
  const urls = await pdfPageImages(base64Bytes(base64), kQuality);
  return urls.map((url) => url.slice(url.indexOf(',') + 1));
}
