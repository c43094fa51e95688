import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fetchRouter } from '../testing/fetchRouter';
import { argsOf, backend, resetBackend } from '../testing/recordingBackend';
import { toasts } from '../testing/toastRecorder';
import { kMaxImportBytes } from './fileChecks';
import { VelmoraPage } from './VelmoraPage';
import { kTemplatesKey } from './templates';

vi.mock('sonner', async () => (await import('../testing/toastRecorder')).sonnerModule);
const renderPdf = vi.fn();
vi.mock('./pdfRender', () => ({ renderPdfPages: (b64: string) => renderPdf(b64) }));

const teacher = { id: 't-1', name: '김교사', role: 'derezor' };

function sized(name: string, size: number, type = '') {
  const f = new File(['x'], name, { type });
  Object.defineProperty(f, 'size', { value: size });
  return f;
}
const choose = (f: File) => fireEvent.change(screen.getByTestId('velmora-file-input'), { target: { files: [f] } });

beforeEach(() => {
  resetBackend();
  toasts.length = 0;
  localStorage.clear();
  renderPdf.mockReset();
  const cache = new Map<string, string>();
  backend({
    SaveConvertedPage: (s: unknown, i: unknown, b: unknown) => void cache.set(`${s}:${i}`, String(b)),
    GetConvertedPage: (s: unknown, i: unknown) => {
      const hit = cache.get(`${s}:${i}`);
      return hit ? { success: true, base64: hit } : { success: false, base64: '', error: 'page not found' };
    },
    GetToken: '',
    GetLocalVelmoraDrafts: [],
    SaveLocalVelmoraDraft: 'draft-1',
  });
  fetchRouter({
    'GET /api/plugins/velmora': () => [200, []],
    'GET /api/plugins/velmora/sign': () => [200, []],
    'GET /api/core/users?page_size=1000&role=derezor': () => [200, { users: [] }],
  });
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

// Leaving a titled document keeps it as a local draft once the page's confirmation is answered.
async function leaveSaving() {
  fireEvent.click(screen.getByLabelText('목록으로'));
  await act(async () => fireEvent.click(within(screen.getByRole('dialog', { name: '확인창' })).getByRole('button', { name: '확인' })));
  await screen.findByRole('heading', { name: '전자문서 및 서명' });
}

describe('velmora page import', () => {
  it('shows the list head for a teacher and only the heading for others', () => {
    render(<VelmoraPage user={{ id: 's', role: 'student' }} />);
    screen.getByRole('heading', { name: '전자문서 및 서명' });
    expect(screen.queryByText('새 문서 작성')).toBeNull();
    cleanup();
    render(<VelmoraPage user={teacher} />);
    for (const name of ['서명 등록', '도장 등록', '새 문서 작성']) screen.getByRole('button', { name });
  });

  it('takes a file of exactly 10 MB and refuses one byte more or an unknown kind', () => {
    render(<VelmoraPage user={teacher} />);
    fireEvent.click(screen.getByText('새 문서 작성'));
    screen.getByRole('heading', { name: '새 문서 작성 및 양식 선택' });
    choose(sized('big.pdf', kMaxImportBytes + 1, 'application/pdf'));
    choose(sized('photo.png', 10, 'image/png'));
    expect(toasts).toEqual([
      ['error', '문서 용량은 10MB 이하만 가능합니다.'],
      ['error', '지원하지 않는 파일 형식입니다. (PDF, HWP, HWPX, XLSX, DOCX 가능)'],
    ]);
    screen.getByText('파일 선택하기');
    choose(sized('계획서.pdf', kMaxImportBytes, 'application/pdf'));
    screen.getByText('계획서.pdf');
    screen.getByText('10240.0 KB');
    screen.getByText('이 파일로 문서 작성하기');
  });

  it('keeps pages 1 and 3 of a three-page PDF and shows them from the page cache', async () => {
    renderPdf.mockResolvedValue(['P0', 'P1', 'P2']);
    render(<VelmoraPage user={teacher} />);
    fireEvent.click(screen.getByText('새 문서 작성'));
    choose(new File(['%PDF'], '세 쪽.pdf', { type: 'application/pdf' }));
    fireEvent.click(screen.getByText('이 파일로 문서 작성하기'));

    await screen.findByRole('heading', { name: '📄 발송할 특정 페이지 선택' });
    expect(toasts).toEqual([
      ['info', '문서를 변환하고 있습니다. 잠시만 기다려주세요.'],
      ['success', '변환 완료! (3페이지)'],
    ]);
    const thumbs = screen.getAllByRole('button', { pressed: true });
    expect(thumbs.map((b) => b.textContent)).toEqual(['✓1 페이지', '✓2 페이지', '✓3 페이지']);

    fireEvent.click(screen.getByText('선택 해제'));
    fireEvent.click(screen.getByText('선택 완료 및 디자인 시작'));
    expect(toasts.at(-1)).toEqual(['error', '최소 1개 이상의 페이지를 선택해야 합니다.']);
    fireEvent.click(screen.getByText('1 페이지'));
    fireEvent.click(screen.getByText('3 페이지'));
    fireEvent.click(screen.getByText('선택 완료 및 디자인 시작'));

    const box = await screen.findByTestId('velmora-page-box');
    await waitFor(() => expect(within(box).getAllByRole('img')).toHaveLength(2));
    expect(within(box).getAllByRole('img').map((i) => i.getAttribute('src'))).toEqual([
      'data:image/webp;base64,P0',
      'data:image/webp;base64,P2',
    ]);
    expect(box.style.height).toBe(`${1131 * 2}px`);
    const sessions = new Set(argsOf('GetConvertedPage').map(([s]) => s));
    expect([...sessions]).toHaveLength(1);
    expect(String([...sessions][0])).toMatch(/^doc_\d+_[0-9a-z]{6}$/);
  });

  it('shows a failed conversion and stays with the file chosen', async () => {
    renderPdf.mockRejectedValue(new Error('bad'));
    backend({ ConvertToPdfAndImages: { success: false, error: '손상된 파일' } });
    render(<VelmoraPage user={teacher} />);
    fireEvent.click(screen.getByText('새 문서 작성'));
    choose(new File(['x'], 'a.pdf'));
    fireEvent.click(screen.getByText('이 파일로 문서 작성하기'));
    await waitFor(() => expect(toasts.at(-1)).toEqual(['error', '변환 오류: PDF 변환 오류: 손상된 파일']));
    screen.getByText('a.pdf');
    screen.getByText('이 파일로 문서 작성하기');
  });

  it('saves a template from the designer and opens it without its tag', async () => {
    renderPdf.mockResolvedValue(['P0']);
    render(<VelmoraPage user={teacher} />);
    fireEvent.click(screen.getByText('새 문서 작성'));
    choose(new File(['%PDF'], 'one.pdf'));
    fireEvent.click(screen.getByText('이 파일로 문서 작성하기'));
    fireEvent.click(await screen.findByText('선택 완료 및 디자인 시작'));
    fireEvent.click(screen.getByText('템플릿 저장'));
    expect(toasts.at(-1)).toEqual(['error', '템플릿 제목을 입력해주세요.']);
    fireEvent.change(screen.getByPlaceholderText('문서 제목을 입력하세요'), { target: { value: '현장체험 동의서' } });
    fireEvent.click(screen.getByText('템플릿 저장'));
    expect(toasts.at(-1)).toEqual(['success', '템플릿 라이브러리에 저장되었습니다.']);

    await leaveSaving();
    expect(argsOf('SaveLocalVelmoraDraft')[0][1]).toBe('현장체험 동의서');
    fireEvent.click(screen.getByText('새 문서 작성'));
    screen.getByText('[템플릿] 현장체험 동의서');
    screen.getByText('설정된 서명/입력 항목: 0개');
    fireEvent.click(screen.getByText('양식 사용'));
    expect((screen.getByPlaceholderText('문서 제목을 입력하세요') as HTMLInputElement).value).toBe('현장체험 동의서');
    expect(toasts.at(-1)).toEqual(['success', '템플릿을 성공적으로 불러왔습니다.']);
    await waitFor(() => expect(within(screen.getByTestId('velmora-page-box')).getAllByRole('img')).toHaveLength(1));

    await leaveSaving();
    fireEvent.click(screen.getByText('새 문서 작성'));
    fireEvent.click(screen.getByText('삭제'));
    expect(JSON.parse(localStorage.getItem(kTemplatesKey)!)).toEqual([]);
    screen.getByText("보관된 템플릿이 없습니다. 디자이너에서 '템플릿 저장'을 누르면 보관됩니다.");
  });

  it('shows the grey box for a page missing from the cache', async () => {
    localStorage.setItem(
      kTemplatesKey,
      JSON.stringify([{ id: 'tpl_1', title: '[템플릿] 옛 양식', fields: '[]', pageImages: '["sqlite:gone:0","sqlite:gone:1"]', serverBgUrl: '[]' }]),
    );
    render(<VelmoraPage user={teacher} />);
    fireEvent.click(screen.getByText('새 문서 작성'));
    await act(async () => fireEvent.click(screen.getByText('양식 사용')));
    const box = screen.getByTestId('velmora-page-box');
    await waitFor(() => expect(argsOf('GetConvertedPage')).toHaveLength(2));
    expect(within(box).queryAllByRole('img')).toHaveLength(0);
    expect(box.querySelectorAll('.velmora-lazy-empty')).toHaveLength(2);
  });
});

describe('live sync of a shared document', () => {
  it('runs for an entry still being signed and not for a submitted one', async () => {
    const opened: string[] = [];
    class RecordingSocket {
      readyState = 0;
      onopen: (() => void) | null = null;
      onmessage = null;
      onclose = null;
      onerror = null;
      constructor(url: string) {
        opened.push(url);
      }
      close() {}
    }
    vi.stubGlobal('WebSocket', RecordingSocket);
    const exp = Math.floor(Date.now() / 1000) + 3600;
    localStorage.setItem('token', `e30.${btoa(JSON.stringify({ exp }))}.c2ln`);
    const fields = JSON.stringify([{ id: 'META_OPTIONS', type: 'text', x: -100, y: -100, width: 0, height: 0, label: 'META_OPTIONS', value: '{"sharedSingleDoc":true}' }]);
    const entry = (id: number, title: string, signed: boolean) => ({ id, title, status: 'pending', created_at: '2026-03-02T00:00:00Z', is_signed: signed, fields_json: fields, form_data_json: signed ? fields : '', background_url: 'data:image/png;base64,AA' });
    fetchRouter({
      'GET /api/plugins/velmora': () => [200, []],
      'GET /api/plugins/velmora/sign': () => [200, [entry(1, '제출한 문서', true), entry(2, '함께 쓰는 문서', false)]],
      'GET /api/core/users?page_size=1000&role=derezor': () => [200, { users: [] }],
    });
    render(<VelmoraPage user={teacher} />);
    fireEvent.click(await screen.findByRole('button', { name: '작성 내용 확인' }));
    await screen.findByRole('button', { name: '제출 완료됨' });
    await act(() => new Promise((r) => setTimeout(r, 50)));
    expect(opened).toEqual([]);
    expect(screen.queryByText('실시간 공유 중')).toBeNull();

    fireEvent.click(screen.getByLabelText('목록으로'));
    fireEvent.click(await screen.findByRole('button', { name: '문서 확인 및 서명' }));
    await waitFor(() => expect(opened).toHaveLength(1));
    expect(opened[0]).toMatch(/\/ws\/connect\?token=/);
  });
});

describe('resending a sent document', () => {
  it('makes one copy for a double click while the document is read', async () => {
    const doc = { id: 5, title: '가정통신문', status: 'pending', created_at: '2026-03-02T00:00:00Z', fields_json: '[]', background_url: 'data:image/png;base64,AA' };
    let release = () => {};
    const held = new Promise<void>((r) => (release = r));
    const router = fetchRouter({
      'GET /api/plugins/velmora': () => [200, [doc]],
      'GET /api/plugins/velmora/sign': () => [200, []],
      'GET /api/plugins/velmora/5': async () => (await held, [200, doc]),
      'GET /api/core/users?page_size=1000&role=derezor': () => [200, { users: [] }],
    });
    render(<VelmoraPage user={teacher} />);
    const button = await screen.findByRole('button', { name: '재발송' });
    fireEvent.click(button);
    fireEvent.click(button);
    await waitFor(() => expect(button).toHaveProperty('disabled', true));
    fireEvent.click(button);
    release();
    await waitFor(() => expect(button).toHaveProperty('disabled', false));
    expect(router.sent('GET', '/api/plugins/velmora/5')).toHaveLength(1);
    expect(argsOf('SaveLocalVelmoraDraft')).toHaveLength(1);
    expect(toasts.filter(([kind]) => kind === 'success')).toHaveLength(1);
  });
});
