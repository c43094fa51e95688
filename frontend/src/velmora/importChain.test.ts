import { beforeEach, describe, expect, it } from 'vitest';
import { argsOf, backend, resetBackend } from '../testing/recordingBackend';
import { importRefusal, kMaxImportBytes, kTooLarge, kUnsupported } from './fileChecks';
import { importDocument } from './importChain';
import { keepSelectedPages } from './pageSelection';
import { directImageUrl, parseCacheRef } from './pageRefs';

const file = (name: string, body = 'x', type = '') => new File([body], name, { type });

function run(name: string, renderPdf: (b64: string) => Promise<string[]>) {
  const progress: string[] = [];
  const doc = importDocument(file(name, 'bytes'), { renderPdf, onProgress: (t) => progress.push(t), newSessionId: () => 'doc_1_abcdef' });
  return { doc, progress };
}
const rendered = (n: number) => async () => Array.from({ length: n }, (_, i) => `webp${i}`);
const failing = async (): Promise<string[]> => {
  throw new Error('pdf.js cannot read it');
};

beforeEach(() => {
  resetBackend();
  backend({ SaveConvertedPage: null });
});

describe('import chains', () => {
  it('stores three PDF pages drawn in the page under one session, with the reserved field', async () => {
    const { doc, progress } = run('세 쪽.PDF', rendered(3));
    const got = await doc;
    expect(got.pageImages).toEqual(['sqlite:doc_1_abcdef:0', 'sqlite:doc_1_abcdef:1', 'sqlite:doc_1_abcdef:2']);
    expect(argsOf('SaveConvertedPage')).toEqual([
      ['doc_1_abcdef', 0, 'webp0'],
      ['doc_1_abcdef', 1, 'webp1'],
      ['doc_1_abcdef', 2, 'webp2'],
    ]);
    expect(JSON.parse(got.serverBgUrl!)).toEqual(['data:image/webp;base64,webp0', 'data:image/webp;base64,webp1', 'data:image/webp;base64,webp2']);
    expect(got.fields).toEqual([
      { id: 'canvas_overlay_meta', type: 'text', x: -1, y: -1, width: 0, height: 0, label: 'meta', value: '{"mergeSignatures":true}' },
    ]);
    expect(progress).toEqual(['파일 준비 중...', 'PDF 분석 및 변환 중...', '페이지 최적화 중...', '저장 중 (1/3)...', '저장 중 (2/3)...', '저장 중 (3/3)...']);
    expect(argsOf('ConvertToPdfAndImages')).toEqual([]);
  });

  it('gives a one-page document no reserved field', async () => {
    expect((await run('a.pdf', rendered(1)).doc).fields).toEqual([]);
  });

  it.each([
    {
      what: 'a PDF the page cannot draw goes to the back end',
      name: 'scan.pdf',
      render: failing,
      ops: { ConvertToPdfAndImages: { success: true, pages: ['p0', 'data:image/png;base64,p1'] } },
      pages: 2,
      step: '네이티브 백엔드에서 PDF 변환 중...',
    },
    {
      what: 'an HWP whose PDF fails but whose single image works has one page',
      name: '계획.hwp',
      render: rendered(5),
      ops: { ConvertToPdfAndImages: { success: false, error: 'x' }, ConvertHwp: { success: true, data: 'whole' } },
      pages: 1,
      step: 'HWP 단일 이미지 변환 중...',
    },
    {
      what: 'an HWPX whose PDF is drawn in the page',
      name: 'plan.HWPX',
      render: rendered(2),
      ops: { ConvertToPdfAndImages: { success: true, pdf_base64: 'JVBERi0=', pages: ['a', 'b', 'c'] } },
      pages: 2,
      step: '이미지 변환 중...',
    },
    {
      what: 'a Word file takes the workbook chain and its server pages when drawing fails',
      name: '보고서.docx',
      render: failing,
      ops: { ConvertToPdfAndImages: { success: true, pdf_base64: 'JVBERi0=', pages: ['a', 'b', 'c'] } },
      pages: 3,
      step: 'XLSX 변환 중...',
    },
  ])('$what', async ({ name, render, ops, pages, step }) => {
    backend(ops);
    const { doc, progress } = run(name, render);
    const got = await doc;
    expect(got.pageImages).toHaveLength(pages);
    expect(progress).toContain(step);
    expect(argsOf('SaveConvertedPage')).toHaveLength(pages);
    for (const [, , b64] of argsOf('SaveConvertedPage')) expect(String(b64)).not.toMatch(/^data:/);
  });

  it.each([
    ['scan.pdf', failing, { ConvertToPdfAndImages: { success: false, error: '손상된 PDF' } }, 'PDF 변환 오류: 손상된 PDF'],
    ['scan.pdf', failing, { ConvertToPdfAndImages: { success: true, pages: [] } }, 'PDF 변환 오류: 알 수 없는 오류'],
    ['a.hwp', rendered(1), { ConvertToPdfAndImages: { success: false }, ConvertHwp: { success: false, error: '한글 없음' } }, '한글 없음'],
    ['a.hwp', rendered(1), { ConvertToPdfAndImages: { success: false }, ConvertHwp: { success: true, data: '' } }, 'HWP 변환 실패'],
    ['a.xlsx', rendered(1), { ConvertToPdfAndImages: { success: false } }, '변환 실패'],
    ['a.xlsx', failing, { ConvertToPdfAndImages: { success: true, pages: [] } }, '페이지 이미지를 추출하지 못했습니다.'],
    ['a.pdf', rendered(2), { SaveConvertedPage: new Error('local db not initialized') }, 'local db not initialized'],
  ])('%s fails with its message: %s', async (name, render, ops, message) => {
    backend(ops as Record<string, unknown>);
    await expect(run(name, render).doc).rejects.toSatisfy((e: unknown) => (e instanceof Error ? e.message : e) === message);
  });
});

describe('file checks', () => {
  it.each([
    ['exactly 10 MB', { name: 'a.pdf', size: kMaxImportBytes, type: 'application/pdf' }, null],
    ['one byte more', { name: 'a.pdf', size: kMaxImportBytes + 1, type: 'application/pdf' }, kTooLarge],
    ['.docx by its extension', { name: 'Report.DOCX', size: 10, type: '' }, null],
    ['HWP by its type alone', { name: 'noext', size: 10, type: 'application/haansofthwp' }, null],
    ['a picture', { name: 'photo.png', size: 10, type: 'image/png' }, kUnsupported],
  ])('%s', (_, f, refusal) => expect(importRefusal(f)).toBe(refusal));
});

describe('page references and selection', () => {
  it.each([
    ['sqlite:doc_1_x:2', { sessionId: 'doc_1_x', index: 2 }, null],
    ['sqlite:draft_a:b_99:0', { sessionId: 'draft_a:b_99', index: 0 }, null],
    ['data:image/png;base64,AA', null, 'data:image/png;base64,AA'],
    ['/assets/x.png', null, '/assets/x.png'],
    ['AAAA', null, 'data:image/webp;base64,AAAA'],
  ])('%s', (ref, cache, url) => {
    expect(parseCacheRef(ref)).toEqual(cache);
    expect(directImageUrl(ref)).toBe(url);
  });

  it('keeps pages 1 and 3 of 3 and their data URLs, in order', () => {
    const kept = keepSelectedPages(['r0', 'r1', 'r2'], JSON.stringify(['u0', 'u1', 'u2']), new Set([2, 0]));
    expect(kept).toEqual({ pageImages: ['r0', 'r2'], serverBgUrl: JSON.stringify(['u0', 'u2']) });
  });
});

describe('pages of a local draft', () => {
  it('stores each image under a draft session and keeps WebP data URLs for sending', async () => {
    const { draftPagesToRefs } = await import('./draftPages');
    const doc = await draftPagesToRefs('d-1', ['AAA', 'BBB']);
    const sessions = argsOf('SaveConvertedPage').map(([s]) => String(s));
    expect(sessions[0]).toMatch(/^draft_d-1_\d+$/);
    expect(argsOf('SaveConvertedPage')).toEqual([
      [sessions[0], 0, 'AAA'],
      [sessions[0], 1, 'BBB'],
    ]);
    expect(doc.pageImages).toEqual([`sqlite:${sessions[0]}:0`, `sqlite:${sessions[0]}:1`]);
    expect(JSON.parse(doc.serverBgUrl!)).toEqual(['data:image/webp;base64,AAA', 'data:image/webp;base64,BBB']);
    expect(await draftPagesToRefs('d-2', null)).toEqual({ pageImages: [], serverBgUrl: null, fields: [] });
  });
});
