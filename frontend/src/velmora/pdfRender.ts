// PDF pages drawn in the page by PDF.js: scale 1.5, each page kept as WebP at quality 0.8. The
// library and its worker come from the embedded files, loaded on the first PDF.
const kScale = 1.5;
const kQuality = 0.8;

function decodeBase64(base64: string): Uint8Array {
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

async function loadPdfJs() {
  const [pdfjs, worker] = await Promise.all([import('pdfjs-dist'), import('pdfjs-dist/build/pdf.worker.min.mjs?url')]);
  pdfjs.GlobalWorkerOptions.workerSrc = worker.default;
  return pdfjs;
}

// The Base64 (without prefix) of each page's WebP image, in order; throws when the PDF cannot be read.
export async function renderPdfPages(base64: string): Promise<string[]> {
  const pdfjs = await loadPdfJs();
  const doc = await pdfjs.getDocument({ data: decodeBase64(base64) }).promise;
  try {
    const pages: string[] = [];
    for (let n = 1; n <= doc.numPages; n++) {
      const page = await doc.getPage(n);
      const viewport = page.getViewport({ scale: kScale });
      const canvas = document.createElement('canvas');
      canvas.width = viewport.width;
      canvas.height = viewport.height;
      await page.render({ canvas, viewport }).promise;
      const url = canvas.toDataURL('image/webp', kQuality);
      pages.push(url.slice(url.indexOf(',') + 1));
      page.cleanup();
    }
    return pages;
  } finally {
    await doc.destroy();
  }
}
