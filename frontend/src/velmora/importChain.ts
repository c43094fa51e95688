// A chosen file turned into page images, stored in the converted-page cache under one session:
// PDF drawn in the page (the back end as fallback), HWP and HWPX through their PDF, workbooks and
// Word files through the Office conversion.
import { readFileBase64 } from '../ui/converterFiles';
import { convertHwp, convertToPdfAndImages, saveConvertedPage } from './calls';
import { OVERLAY_META_ID, type ImportedDocument, type VelmoraField } from './draftTypes';
import { asDataUrl, bareBase64, cacheRef, newImportSessionId } from './pageRefs';

export interface ImportDeps {
  renderPdf(base64: string): Promise<string[]>;
  onProgress(text: string): void;
  newSessionId?: () => string;
}

const kNoPages = '페이지 이미지를 추출하지 못했습니다.';

interface PdfConvertAnswer {
  success?: boolean;
  pdf_base64?: string;
  pages?: string[] | null;
  error?: string;
}

async function tryRender(deps: ImportDeps, base64: string): Promise<string[]> {
  try {
    return await deps.renderPdf(base64);
  } catch (err) {
    console.warn('[Velmora] PDF rendering failed:', err);
    return [];
  }
}

async function pdfPages(deps: ImportDeps, name: string, base64: string): Promise<string[]> {
  deps.onProgress('PDF 분석 및 변환 중...');
  try {
    const pages = await deps.renderPdf(base64);
    if (pages.length > 0) return pages;
  } catch (err) {
    console.warn('[Velmora] PDF rendering failed:', err);
  }
  deps.onProgress('네이티브 백엔드에서 PDF 변환 중...');
  const answer: PdfConvertAnswer = await convertToPdfAndImages(name, base64);
  if (!answer?.success || !answer.pages?.length) throw new Error('PDF 변환 오류: ' + (answer?.error || '알 수 없는 오류'));
  return answer.pages;
}

async function hwpPages(deps: ImportDeps, name: string, base64: string): Promise<string[]> {
  deps.onProgress('HWP 변환 중...');
  const answer: PdfConvertAnswer = await convertToPdfAndImages(name, base64);
  let pages: string[] = [];
  if (answer?.success && answer.pdf_base64) {
    deps.onProgress('이미지 변환 중...');
    pages = await tryRender(deps, answer.pdf_base64);
    if (pages.length === 0) pages = answer.pages ?? [];
  } else if (answer?.success) {
    pages = answer.pages ?? [];
  }
  if (pages.length > 0) return pages;
  deps.onProgress('HWP 단일 이미지 변환 중...');
  const single = await convertHwp(name, base64, 'image');
  if (!single?.success || !single.data) throw new Error(single?.error || 'HWP 변환 실패');
  return [single.data];
}

async function officePages(deps: ImportDeps, name: string, base64: string): Promise<string[]> {
  deps.onProgress('XLSX 변환 중...');
  const answer: PdfConvertAnswer = await convertToPdfAndImages(name, base64);
  if (!answer?.success) throw new Error(answer?.error || '변환 실패');
  let pages: string[] = [];
  if (answer.pdf_base64) {
    deps.onProgress('이미지 변환 중...');
    pages = await tryRender(deps, answer.pdf_base64);
  }
  if (pages.length === 0) pages = answer.pages ?? [];
  if (pages.length === 0) throw new Error(kNoPages);
  return pages;
}

export function overlayMetaField(): VelmoraField {
  return {
    id: OVERLAY_META_ID,
    type: 'text',
    x: -1,
    y: -1,
    width: 0,
    height: 0,
    label: 'meta',
    value: JSON.stringify({ mergeSignatures: true }),
  };
}

// Stores the pages under a new session and gives the document's references; a failed store
// ends the import with its message.
export async function storePages(
  sessionId: string,
  pages: string[],
  onProgress: (text: string) => void = () => {},
): Promise<ImportedDocument> {
  const refs: string[] = [];
  for (let i = 0; i < pages.length; i++) {
    onProgress(`저장 중 (${i + 1}/${pages.length})...`);
    await saveConvertedPage(sessionId, i, bareBase64(pages[i]));
    refs.push(cacheRef(sessionId, i));
  }
  return { pageImages: refs, serverBgUrl: JSON.stringify(pages.map(asDataUrl)), fields: [] };
}

export async function importDocument(file: File, deps: ImportDeps): Promise<ImportedDocument> {
  deps.onProgress('파일 준비 중...');
  const base64 = await readFileBase64(file).catch(() => {
    throw new Error('파일 읽기 실패');
  });
  const name = file.name.toLowerCase();
  let pages: string[];
  if (name.endsWith('.pdf')) pages = await pdfPages(deps, file.name, base64);
  else if (name.endsWith('.hwp') || name.endsWith('.hwpx')) pages = await hwpPages(deps, file.name, base64);
  else pages = await officePages(deps, file.name, base64);
  if (pages.length === 0) throw new Error(kNoPages);

  deps.onProgress('페이지 최적화 중...');
  const sessionId = (deps.newSessionId ?? newImportSessionId)();
  const doc = await storePages(sessionId, pages, deps.onProgress);
  doc.fields = pages.length > 1 ? [overlayMetaField()] : [];
  return doc;
}

// The message of a failed step, whatever form it took.
export const failureText = (err: unknown) =>
  (typeof err === 'string' ? err : err instanceof Error ? err.message : '') || '알 수 없는 오류';
