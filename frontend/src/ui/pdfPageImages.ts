// PDF pages drawn in the page by PDF.js at scale 1.5, each kept as a WebP data URL. The library
// and its worker come from the embedded files, loaded on the first PDF.
const kScale = 1.5;

async function loadPdfJs() {
  const [pdfjs, worker] = await Promise.all([import('pdfjs-dist'), import('pdfjs-dist/build/pdf.worker.min.mjs?url')]);
  pdfjs.GlobalWorkerOptions.workerSrc = worker.default;
  return pdfjs;
}

// Throws when the PDF cannot be read or a page cannot be drawn.
export async function pdfPageImages(data: Uint8Array, webpQuality: number): Promise<string[]> {
  const pdfjs = await loadPdfJs();
  const doc = await pdfjs.getDocument({ data }).promise;
  try {
    const pages: string[] = [];
    for (let n = 1; n <= doc.numPages; n++) {
      const page = await doc.getPage(n);
      const viewport = page.getViewport({ scale: kScale });
      const canvas = document.createElement('canvas');
      canvas.width = Math.ceil(viewport.width);
      canvas.height = Math.ceil(viewport.height);
      const context = canvas.getContext('2d');
      if (!context) throw new Error('캔버스를 만들 수 없습니다.');
      await page.render({ canvas, canvasContext: context, viewport }).promise;
      pages.push(canvas.toDataURL('image/webp', webpQuality));
      page.cleanup();
    }
    return pages;
  } finally {
    await doc.destroy();
  }
}
