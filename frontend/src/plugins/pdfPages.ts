// PDF pages drawn in the page with PDF.js; its worker is the file bundled with the interface.
import workerUrl from 'pdfjs-dist/build/pdf.worker.min.mjs?url';

const kScale = 1.5;
const kWebpQuality = 0.82;

export async function renderPdfPages(data: ArrayBuffer): Promise<string[]> {
  const pdfjs = await import('pdfjs-dist');
  pdfjs.GlobalWorkerOptions.workerSrc = workerUrl;
  const doc = await pdfjs.getDocument({ data: new Uint8Array(data) }).promise;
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
      pages.push(canvas.toDataURL('image/webp', kWebpQuality));
      page.cleanup();
    }
    return pages;
  } finally {
    void doc.destroy();
  }
}
