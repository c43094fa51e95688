// A question sheet as page-image data URLs: an image is its own page, a PDF is drawn here, and any
// other document is converted by the back end.
import { readDataUrl, readFileBase64 } from '../ui/converterFiles';
import { offers } from '../bridge';
import { pdfPageImages } from '../ui/pdfPageImages';
import { convertToPdfAndImages } from './calls';
import type { PdfConvertResult } from '../bridge/operations.gen';

const kWebpQuality = 0.82;


function readBytes(file: Blob): Promise<ArrayBuffer> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as ArrayBuffer);
    reader.onerror = () => reject(reader.error ?? new Error('파일을 읽을 수 없습니다.'));
    reader.readAsArrayBuffer(file);
  });
}

export async function sheetToPageImages(file: File): Promise<string[]> {
  if (file.type.startsWith('image/')) return [await readDataUrl(file)];
  if (file.name.toLowerCase().endsWith('.pdf')) return pdfPageImages(new Uint8Array(await readBytes(file)), kWebpQuality);
  if (!offers('ConvertToPdfAndImages')) throw new Error('문서 변환 기능을 사용할 수 없습니다.');
  const result: PdfConvertResult | null = await convertToPdfAndImages(file.name, await readFileBase64(file));
  if (!result?.success) throw new Error(result?.error || '문서 변환 실패');
  const pages = (result.pages ?? []).map((p) => (p.startsWith('data:') ? p : `data:image/webp;base64,${p}`));
  if (pages.length === 0) throw new Error('페이지 이미지를 추출하지 못했습니다.');
  return pages;
}
