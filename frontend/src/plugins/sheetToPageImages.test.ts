import { beforeEach, describe, expect, it, vi } from 'vitest';
import { argsOf, backend, resetBackend } from '../testing/recordingBackend';
import { sheetToPageImages } from './sheetToPageImages';

const pdf = vi.hoisted(() => ({ pages: 0, scales: [] as number[], destroyed: 0, workerSrc: '' }));
vi.mock('pdfjs-dist', () => ({
  GlobalWorkerOptions: {
    set workerSrc(v: string) {
      pdf.workerSrc = v;
    },
  },
  getDocument: () => ({
    promise: Promise.resolve({
      numPages: pdf.pages,
      getPage: async (n: number) => ({
        getViewport: ({ scale }: { scale: number }) => {
          pdf.scales.push(scale);
          return { width: 100 * scale, height: 141 * scale };
        },
        render: () => ({ promise: Promise.resolve() }),
        cleanup: () => {},
        n,
      }),
      destroy: async () => {
        pdf.destroyed += 1;
      },
    }),
  }),
}));

const encoded: Array<[string, number | undefined, number, number]> = [];

beforeEach(() => {
  resetBackend();
  Object.assign(pdf, { pages: 0, scales: [], destroyed: 0, workerSrc: '' });
  encoded.length = 0;
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(() => ({}) as never);
  vi.spyOn(HTMLCanvasElement.prototype, 'toDataURL').mockImplementation(function (this: HTMLCanvasElement, type?: string, quality?: number) {
    encoded.push([type ?? '', quality, this.width, this.height]);
    return `data:${type};base64,page${encoded.length}`;
  });
});

const file = (name: string, type = '', body = 'bytes') => new File([body], name, { type });

describe('sheetToPageImages', () => {
  it('keeps an image as the only page, as its data URL', async () => {
    expect(await sheetToPageImages(file('sheet.PNG', 'image/png', 'png'))).toEqual([`data:image/png;base64,${btoa('png')}`]);
    expect(argsOf('ConvertToPdfAndImages')).toEqual([]);
  });

  it('draws every page of a PDF at scale 1.5 as WebP 0.82, whatever the case of its name', async () => {
    pdf.pages = 4;
    backend({ ConvertToPdfAndImages: { success: true, pages: ['x'] } });
    const pages = await sheetToPageImages(file('시험지.PDF', 'application/pdf'));
    expect(pages).toEqual(['data:image/webp;base64,page1', 'data:image/webp;base64,page2', 'data:image/webp;base64,page3', 'data:image/webp;base64,page4']);
    expect(pdf.scales).toEqual([1.5, 1.5, 1.5, 1.5]);
    expect(encoded[0]).toEqual(['image/webp', 0.82, 150, 212]);
    expect(pdf.workerSrc).toMatch(/pdf\.worker/);
    expect(pdf.destroyed).toBe(1);
    expect(argsOf('ConvertToPdfAndImages')).toEqual([]);
  });

  it('sends other documents to the back end and prefixes bare page data', async () => {
    backend({ ConvertToPdfAndImages: { success: true, pages: ['iVBORw0', 'data:image/png;base64,BB'], page_count: 2 } });
    expect(await sheetToPageImages(file('시험지.hwp', '', 'hwp'))).toEqual(['data:image/webp;base64,iVBORw0', 'data:image/png;base64,BB']);
    expect(argsOf('ConvertToPdfAndImages')).toEqual([['시험지.hwp', btoa('hwp')]]);
  });

  it.each([
    ['no conversion offered', undefined, '문서 변환 기능을 사용할 수 없습니다.'],
    ['a refused conversion with its error', { success: false, error: '페이지 이미지를 생성하지 못했습니다' }, '페이지 이미지를 생성하지 못했습니다'],
    ['a refused conversion without error', { success: false }, '문서 변환 실패'],
    ['no answer at all', null, '문서 변환 실패'],
    ['success without pages', { success: true, pages: null }, '페이지 이미지를 추출하지 못했습니다.'],
  ])('fails on %s', async (_name, answer, message) => {
    if (answer !== undefined) backend({ ConvertToPdfAndImages: answer });
    await expect(sheetToPageImages(file('a.hwpx'))).rejects.toThrow(message);
  });
});
