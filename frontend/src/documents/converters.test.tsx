import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { argsOf, backend, resetBackend } from '../testing/recordingBackend';
import { toasts } from '../testing/toastRecorder';
import { formatSize, kMaxConvertBytes, pageImageName, tooLargeToConvert } from '../ui/converterFiles';
import { ExcelConverterPage } from './ExcelConverterPage';
import { HwpConverterPage } from './HwpConverterPage';
import { PptConverterPage } from './PptConverterPage';

vi.mock('sonner', async () => (await import('../testing/toastRecorder')).sonnerModule);

const pick = (testId: string, name: string, body = 'abc') =>
  fireEvent.change(screen.getByTestId(testId), { target: { files: [new File([body], name)] } });

beforeEach(() => {
  resetBackend();
  toasts.length = 0;
  let n = 0;
  vi.stubGlobal('URL', Object.assign(URL, { createObjectURL: () => `blob:${++n}`, revokeObjectURL: () => {} }));
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('converter helpers', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [1024 * 1024, '1.0 MB'],
    [5.25 * 1024 * 1024, '5.3 MB'],
  ])('%d bytes show as %s', (bytes, shown) => expect(formatSize(bytes)).toBe(shown));

  it('names page images after the file without its last extension', () => {
    expect(pageImageName('a.b.hwp', 1)).toBe('a.b_1.png');
    expect(pageImageName('a.b.hwp', 2)).toBe('a.b_2.png');
    expect(pageImageName('noext', 3)).toBe('noext_3.png');
  });
});

// A file the program could not take whole is refused when chosen, with the limit in Korean,
// before it is read or sent.
describe('files above the conversion limit', () => {
  const chooseSized = (testId: string, name: string, size: number) => {
    const file = new File(['x'], name);
    Object.defineProperty(file, 'size', { value: size });
    fireEvent.change(screen.getByTestId(testId), { target: { files: [file] } });
  };
  const notice = '파일이 너무 큽니다. 변환할 수 있는 파일은 512MB까지입니다. (선택한 파일: 512.0 MB)';

  it('are refused by the HWP page and the Office pages, one byte past the limit', async () => {
    backend({ CheckHancom: { installed: true, path: 'x', version: '2024' }, CheckOfficeStatus: { excel: true, powerpoint: true } });
    render(<HwpConverterPage />);
    await screen.findByText('2024');
    chooseSized('hwp-file-input', 'big.hwpx', kMaxConvertBytes + 1);
    expect(toasts).toEqual([['error', notice]]);
    expect(screen.queryByText('big.hwpx')).toBeNull();
    chooseSized('hwp-file-input', 'fits.hwpx', kMaxConvertBytes);
    screen.getByText('fits.hwpx');
    cleanup();
    toasts.length = 0;
    render(<PptConverterPage />);
    chooseSized('office-file-input', 'lecture.pptx', kMaxConvertBytes + 1);
    expect(toasts).toEqual([['error', notice]]);
    expect(screen.queryByText('lecture.pptx')).toBeNull();
    expect(tooLargeToConvert(new File(['abc'], 'a.docx'))).toBeNull();
  });
});

describe('HWP converter page', () => {
  it('accepts HWP and HWPX in any case and refuses other files', async () => {
    backend({ CheckHancom: { installed: true, path: 'x', version: '2024' } });
    render(<HwpConverterPage />);
    await screen.findByText('2024');
    // The zone is spoken by what it shows.
    screen.getByRole('button', { name: /^HWP 파일을 드래그하거나 클릭하여 선택/ });
    pick('hwp-file-input', 'Report.doc');
    expect(toasts).toEqual([['error', 'HWP 또는 HWPX 파일만 선택 가능합니다.']]);
    pick('hwp-file-input', 'Report.HWPX');
    screen.getByText('Report.HWPX');
    screen.getByText('3 B');
    expect((screen.getByText('PDF로 변환') as HTMLButtonElement).disabled).toBe(false);
  });

  it('keeps the zone a button with a file chosen, and moves the focus to each next step', async () => {
    const answers = [
      { success: true, file_name: 'a.hwp.pdf', data: 'JVBE', size: 2048 },
      { success: false, file_name: '', data: '', size: 0, error: '변환 시간 초과' },
    ];
    backend({ CheckHancom: { installed: true, path: 'x', version: '2024' }, ConvertHwp: () => answers.shift() });
    render(<HwpConverterPage />);
    await screen.findByText('2024');
    const zone = screen.getByRole('button', { name: /^HWP 파일을 드래그하거나 클릭하여 선택/ });
    zone.focus();
    pick('hwp-file-input', 'a.hwp');
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'PDF로 변환' }));
    const stillZone = screen.getByRole('button', { name: /^a\.hwp/ });
    const picked = vi.spyOn(screen.getByTestId('hwp-file-input'), 'click').mockImplementation(() => {});
    fireEvent.keyDown(stillZone, { key: 'Enter' });
    expect(picked).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole('button', { name: 'PDF로 변환' }));
    await waitFor(() => expect(document.activeElement).toBe(screen.getByRole('button', { name: '변환된 파일 다운로드' })));
    fireEvent.click(screen.getByRole('button', { name: 'PDF로 변환' }));
    await waitFor(() => expect(document.activeElement?.textContent).toBe('변환 시간 초과'));
  });

  it('keeps the buttons disabled while the word processor is missing', async () => {
    backend({ CheckHancom: { installed: false, path: '', version: '' } });
    render(<HwpConverterPage />);
    await screen.findByText(/한컴오피스가 감지되지 않았습니다/);
    pick('hwp-file-input', 'a.hwp');
    expect((screen.getByText('PDF로 변환') as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByText('이미지로 변환') as HTMLButtonElement).disabled).toBe(true);
  });

  it('offers page images named after the file and downloads them 200 ms apart', async () => {
    backend({
      CheckHancom: { installed: true, path: 'x', version: '2022' },
      ConvertHwpToPages: { success: true, pages: ['iVBO', 'iVBO'], page_count: 2 },
    });
    const clicked: string[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clicked.push(this.download);
    });
    render(<HwpConverterPage />);
    await screen.findByText('2022');
    pick('hwp-file-input', 'a.b.hwp');
    fireEvent.click(screen.getByText('이미지로 변환'));
    await screen.findByText('변환 완료! (2페이지)');
    expect(argsOf('ConvertHwpToPages')).toEqual([['a.b.hwp', 'YWJj']]);
    expect(toasts).toContainEqual(['success', 'a.b.hwp 변환 완료! (2페이지)']);
    expect(screen.getAllByRole('img').map((img) => img.getAttribute('alt'))).toEqual(['a.b_1.png', 'a.b_2.png']);
    vi.useFakeTimers();
    fireEvent.click(screen.getByText('전체 다운로드'));
    expect(toasts).toContainEqual(['success', '2개 파일 다운로드를 시작합니다.']);
    vi.advanceTimersByTime(0);
    expect(clicked).toEqual(['a.b_1.png']);
    vi.advanceTimersByTime(200);
    expect(clicked).toEqual(['a.b_1.png', 'a.b_2.png']);
  });

  it('shows the PDF result and the errors as toasts', async () => {
    const answers = [
      { success: true, file_name: 'a.hwp.pdf', data: 'JVBE', size: 2048 },
      { success: false, file_name: '', data: '', size: 0, error: '변환 시간 초과' },
      new Error('bridge down'),
    ];
    backend({ CheckHancom: { installed: true, path: 'x', version: '2024' }, ConvertHwp: () => answers.shift() });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    render(<HwpConverterPage />);
    await screen.findByText('2024');
    pick('hwp-file-input', 'a.hwp');
    fireEvent.click(screen.getByText('PDF로 변환'));
    await screen.findByText('파일: a.hwp.pdf');
    screen.getByText('크기: 2.0 KB');
    expect(argsOf('ConvertHwp')[0]).toEqual(['a.hwp', 'YWJj', 'pdf']);
    fireEvent.click(screen.getByText('PDF로 변환'));
    await waitFor(() => expect(toasts).toContainEqual(['error', '변환 시간 초과']));
    expect(screen.queryByText('파일: a.hwp.pdf')).toBeNull();
    fireEvent.click(screen.getByText('PDF로 변환'));
    await waitFor(() => expect(toasts).toContainEqual(['error', '변환 중 오류가 발생했습니다.']));
    screen.getByText('a.hwp');
  });
});

describe('Office converter pages', () => {
  it('keeps the Excel button disabled until excel is reported present', async () => {
    let answer: (v: unknown) => void = () => {};
    backend({ CheckOfficeStatus: () => new Promise((resolve) => (answer = resolve)) });
    render(<ExcelConverterPage />);
    pick('office-file-input', '성적.XLSX');
    const button = screen.getByText('PDF로 변환하기') as HTMLButtonElement;
    expect(button.disabled).toBe(true);
    answer({ excel: true, powerpoint: false });
    await waitFor(() => expect(button.disabled).toBe(false));
    expect(screen.queryByText(/설치되어 있지 않거나/)).toBeNull();
  });

  it('warns when PowerPoint is missing and refuses other files', async () => {
    backend({ CheckOfficeStatus: { excel: true, powerpoint: false } });
    render(<PptConverterPage />);
    await screen.findByText('PC에 Microsoft PowerPoint가 설치되어 있지 않거나 실행할 수 없습니다.');
    pick('office-file-input', 'a.xlsx');
    expect(toasts).toEqual([['error', 'PPT 파일(.pptx, .ppt)만 선택 가능합니다.']]);
  });

  it('converts, offers the download, and a new file clears the result', async () => {
    const answers: unknown[] = [
      { success: true, file_name: '성적.pdf', data: 'JVBE', size: 3 },
      { success: false, file_name: '', data: '', size: 0 },
      new Error('끊김'),
    ];
    backend({ CheckOfficeStatus: { excel: true, powerpoint: true }, ConvertExcelToPdf: () => answers.shift() });
    render(<ExcelConverterPage />);
    pick('office-file-input', '성적.xlsx');
    const button = screen.getByText('PDF로 변환하기') as HTMLButtonElement;
    await waitFor(() => expect(button.disabled).toBe(false));
    fireEvent.click(button);
    const link = (await screen.findByText('결과 다운로드')) as HTMLAnchorElement;
    expect(link.getAttribute('download')).toBe('성적.pdf');
    screen.getByText('변환 성공: 성적.pdf');
    expect(toasts).toContainEqual(['success', 'PDF 변환 완료!']);
    expect(argsOf('ConvertExcelToPdf')).toEqual([['성적.xlsx', 'YWJj']]);

    fireEvent.click(screen.getByText('다른 파일'));
    pick('office-file-input', '다른.xls');
    expect(screen.queryByText('결과 다운로드')).toBeNull();
    fireEvent.click(screen.getByText('PDF로 변환하기'));
    await waitFor(() => expect(toasts).toContainEqual(['error', '변환에 실패했습니다.']));
    fireEvent.click(screen.getByText('PDF로 변환하기'));
    await waitFor(() => expect(toasts).toContainEqual(['error', '오류 발생: 끊김']));
  });
});
