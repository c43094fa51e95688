import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fetchRouter, type Route } from '../testing/fetchRouter';
import { argsOf, backend, resetBackend } from '../testing/recordingBackend';
import { toastTexts, toasts } from '../testing/toastRecorder';
import { KnowledgePage } from './KnowledgePage';
import type { KnowledgeItem } from './knowledgeDocs';

vi.mock('sonner', async () => (await import('../testing/toastRecorder')).sonnerModule);
vi.mock('react-force-graph-2d', () => ({ default: () => null }));

const kDocs = '/api/plugins/knowledge/docs';

function doc(id: string, fields: Partial<KnowledgeItem> = {}): KnowledgeItem {
  return {
    id,
    title: `문서 ${id}`,
    source_type: 'file',
    original_filename: `${id}.pdf`,
    file_url: `/uploads/${id}.pdf`,
    markdown_content: `# ${id}`,
    created_at: '2026-03-02T01:00:00Z',
    user: { name: '박교사', grade: 3, class_num: 2 },
    ...fields,
  };
}


// The mirror answers what was last synchronised into it, as the store does.
function stubBackend(extra: Record<string, unknown> = {}) {
  let mirror: unknown = [];
  backend({
    GetToken: 'tok',
    IsPersonalMode: false,
    GetLocalKnowledge: () => mirror,
    SyncKnowledge: (json: unknown) => {
      mirror = JSON.parse(String(json));
    },
    IndexDocument: undefined,
    GetWikiSynthesisStatus: 'none',
    ...extra,
  });
}

beforeEach(() => {
  localStorage.clear();
  resetBackend();
  toasts.length = 0;
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'log').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

async function addTab() {
  fireEvent.click(screen.getByRole('tab', { name: /새 문서 추가/ }));
  return screen.findByPlaceholderText('문서 제목을 입력하세요');
}

describe('knowledge page: loading', () => {
  it.each([401, 403])('with the server answering %d shows the mirror, one toast and stays online', async (status) => {
    stubBackend({ GetLocalKnowledge: [doc('m1')] });
    fetchRouter({ [`GET ${kDocs}`]: () => [status, { error: 'expired' }] });
    render(<KnowledgePage user={{ name: '김교사' }} />);
    await screen.findByText('문서 m1');
    await waitFor(() => expect(toastTexts()).toEqual(['세션이 만료되었습니다. 로그아웃 후 다시 로그인해 주세요.']));
    // Online: the delete button shows and the file button downloads.
    screen.getByRole('button', { name: '삭제' });
    screen.getByTitle('다운로드/열기');
    expect(argsOf('SyncKnowledge')).toEqual([]);
  });

  it('shows the server list, mirrors it and reads its columns', async () => {
    stubBackend();
    const list = [doc('s1'), doc('s2', { source_type: 'text', original_filename: '', file_url: '', user: null })];
    fetchRouter({ [`GET ${kDocs}`]: () => [200, list] });
    render(<KnowledgePage />);
    await screen.findByText('문서 s1');
    screen.getByText('총 2건');
    const row = (id: string) => screen.getByText(`문서 ${id}`).closest('tr') as HTMLElement;
    within(row('s1')).getByText('파일 업로드');
    expect(row('s1').textContent).toContain('3학년 2반 박교사');
    within(row('s2')).getByText('직접 입력');
    within(row('s2')).getByText('알 수 없음');
    await waitFor(() => expect(argsOf('SyncKnowledge')).toEqual([[JSON.stringify(list), 'http://127.0.0.1:5200', 'tok']]));

    fireEvent.change(screen.getByPlaceholderText('문서 제목, 파일명, 작성자 검색...'), { target: { value: 'S1.PDF' } });
    screen.getByText('총 1건');
    fireEvent.change(screen.getByPlaceholderText('문서 제목, 파일명, 작성자 검색...'), { target: { value: '없는' } });
    screen.getByText('검색 결과가 없습니다.');
  });

  it('goes offline on an unreachable server: the mirror, the offline toast, no delete button', async () => {
    stubBackend({ GetLocalKnowledge: [doc('m1')] });
    fetchRouter({ [`GET ${kDocs}`]: () => new Error('Failed to fetch') });
    render(<KnowledgePage />);
    await screen.findByText('문서 m1');
    await waitFor(() => expect(toastTexts()).toContain('오프라인 모드로 로컬 저장된 데이터를 사용합니다.'));
    expect(screen.queryByRole('button', { name: '삭제' })).toBeNull();
    screen.getByTitle('로컬에서 열기');
  });
});

describe('knowledge page: saving', () => {
  it('keeps a text typed offline: indexed as a user upload, queued, listed as mine', async () => {
    stubBackend();
    const routes: Record<string, Route> = { [`GET ${kDocs}`]: () => new Error('Failed to fetch') };
    const router = fetchRouter(routes);
    render(<KnowledgePage />);
    await waitFor(() => expect(toastTexts()).toContain('오프라인 모드로 로컬 저장된 데이터를 사용합니다.'));
    fireEvent.change(await addTab(), { target: { value: '학교 규정' } });
    fireEvent.change(screen.getByLabelText('본문 내용'), { target: { value: '  급식 시간은 12시  ' } });
    fireEvent.click(screen.getByRole('button', { name: '지식베이스에 등록' }));

    await screen.findByText('학교 규정');
    const row = screen.getByText('학교 규정').closest('tr') as HTMLElement;
    expect(row.textContent).toContain('나 (오프라인)');
    const [[id, title, sourceType, content]] = argsOf('IndexDocument');
    expect([title, sourceType, content]).toEqual(['학교 규정', 'text_user_uploaded', '급식 시간은 12시']);
    expect(id).toMatch(/^local-\d+$/);
    const queue = JSON.parse(localStorage.getItem('offline_knowledge_queue') ?? '[]');
    expect(queue.map((d: KnowledgeItem) => [d.id, d.title, d.source_type])).toEqual([[id, '학교 규정', 'text']]);
    expect(JSON.parse(localStorage.getItem('locally_uploaded_documents') ?? '[]')).toEqual([id]);
    const mirrored = JSON.parse(argsOf('SyncKnowledge').at(-1)![0] as string);
    expect(mirrored.map((d: KnowledgeItem) => d.id)).toEqual([id]);
    expect(router.sent('POST', kDocs)).toHaveLength(0);

    // Back online: the queue goes out once and the list comes from the server.
    routes[`GET ${kDocs}`] = () => [200, [doc('srv-9', { title: '학교 규정' })]];
    routes[`POST ${kDocs}`] = () => [201, {}];
    act(() => {
      window.dispatchEvent(new Event('server-online'));
      window.dispatchEvent(new Event('server-online'));
    });
    await waitFor(() => expect(toastTexts()).toContain('1개의 오프라인 등록 문서가 서버와 동기화되었습니다.'));
    expect(router.sent('POST', kDocs)).toHaveLength(1);
    expect(localStorage.getItem('offline_knowledge_queue')).toBeNull();
  });

  it('sends a typed text online and refuses one without a title', async () => {
    stubBackend();
    const created = doc('srv-1', { source_type: 'text', original_filename: '', file_url: '', title: '안내' });
    const onServer: KnowledgeItem[] = [];
    const router = fetchRouter({
      [`GET ${kDocs}`]: () => [200, onServer],
      [`POST ${kDocs}`]: () => {
        onServer.push(created);
        return [201, created];
      },
    });
    render(<KnowledgePage />);
    await screen.findByText('등록된 지식 문서가 없습니다. 새 문서를 추가해 AI 검색을 활용해보세요.');
    await addTab();
    fireEvent.click(screen.getByRole('button', { name: '지식베이스에 등록' }));
    await waitFor(() => expect(toastTexts()).toContain('제목을 입력해주세요.'));
    fireEvent.change(screen.getByPlaceholderText('문서 제목을 입력하세요'), { target: { value: '안내' } });
    fireEvent.change(screen.getByLabelText('본문 내용'), { target: { value: '본문' } });
    fireEvent.click(screen.getByRole('button', { name: '지식베이스에 등록' }));
    await waitFor(() => expect(toastTexts()).toContain('문서가 지식베이스에 등록되었습니다.'));
    expect(router.sent('POST', kDocs)[0].body).toEqual({ title: '안내', source_type: 'text', original_filename: '', content: '본문' });
    expect(argsOf('IndexDocument')).toEqual([['srv-1', '안내', 'text_user_uploaded', '# srv-1']]);
    await screen.findByText('안내');
  });

  it('converts three dropped files, one failing, and saves the two converted ones', async () => {
    stubBackend({
      ConvertToMarkdown: (name: unknown) => {
        if (name === 'bad.txt') throw new Error('boom');
        return { success: true, text: `<p>${String(name)} 내용 &amp; 끝</p>` };
      },
      ConvertToPdfAndImages: () => ({ success: true, pages: ['AAAA', 'data:image/png;base64,BBBB'] }),
    });
    let posted = 0;
    const router = fetchRouter({
      [`GET ${kDocs}`]: () => [200, []],
      [`POST ${kDocs}`]: () => [201, doc(`srv-${++posted}`, { markdown_content: 'x' })],
    });
    render(<KnowledgePage />);
    await addTab();
    const files = ['a.txt', 'bad.txt', 'c.pdf'].map((n) => new File([`bytes of ${n}`], n));
    fireEvent.drop(screen.getByRole('button', { name: /클릭하여 파일 선택/ }), { dataTransfer: { files } });
    await waitFor(() =>
      expect(toastTexts()).toContain('3개 문서 텍스트 추출 완료. 아래 리스트에서 편집 및 개별 저장이 가능합니다.'),
    );
    expect(toastTexts()).toContain('bad.txt 변환 중 오류 발생');
    expect(argsOf('ConvertToMarkdown')[0]).toEqual(['a.txt', btoa('bytes of a.txt')]);
    // Text files get no page images; the PDF does.
    expect(argsOf('ConvertToPdfAndImages').map(([name]) => name)).toEqual(['c.pdf']);
    screen.getByText('2 / 3개 선택됨');
    expect(screen.getByLabelText('bad.txt 선택')).toHaveProperty('disabled', true);
    expect(screen.getByLabelText('bad.txt 선택')).toHaveProperty('checked', false);
    screen.getByText('실패');
    // The first converted entry is in the form, with its page images.
    expect(screen.getByPlaceholderText('문서 제목을 입력하세요')).toHaveProperty('value', 'a');
    expect(screen.getByLabelText('본문 내용')).toHaveProperty('value', 'a.txt 내용 & 끝');
    screen.getByText('변환된 이미지가 없습니다.');
    fireEvent.click(screen.getByText('c'));
    expect(screen.getByAltText('1 페이지').getAttribute('src')).toBe('data:image/png;base64,AAAA');
    fireEvent.click(screen.getByRole('button', { name: '다음' }));
    expect(screen.getByAltText('2 페이지').getAttribute('src')).toBe('data:image/png;base64,BBBB');

    fireEvent.click(screen.getByRole('button', { name: '지식베이스에 등록' }));
    await waitFor(() => expect(toastTexts()).toContain('2개의 문서가 지식베이스에 성공적으로 등록되었습니다.'));
    expect(router.sent('POST', kDocs)).toHaveLength(2);
    expect(argsOf('IndexDocument').map((a) => a.slice(0, 3))).toEqual([
      ['srv-1', '문서 srv-1', 'file_user_uploaded'],
      ['srv-2', '문서 srv-2', 'file_user_uploaded'],
    ]);
  });
});

describe('knowledge page: dialogs', () => {
  it('enables the delete only for exactly "삭제" and deletes on the server', async () => {
    stubBackend();
    const router = fetchRouter({ [`GET ${kDocs}`]: () => [200, [doc('d1')]], [`DELETE ${kDocs}/d1`]: () => [200, {}] });
    render(<KnowledgePage />);
    fireEvent.click(await screen.findByRole('button', { name: '삭제' }));
    const dialog = screen.getByRole('dialog');
    const field = within(dialog).getByPlaceholderText('삭제');
    expect(document.activeElement).toBe(field);
    within(dialog).getByText('삭제하시면 모든 컴퓨터의 해당 문서가 삭제됩니다.');
    const confirm = within(dialog).getByRole('button', { name: '삭제하기' });
    for (const typed of ['삭제 ', ' 삭제', '삭', '']) {
      fireEvent.change(field, { target: { value: typed } });
      expect(confirm).toHaveProperty('disabled', true);
    }
    fireEvent.change(field, { target: { value: '삭제' } });
    fireEvent.click(confirm);
    await waitFor(() => expect(toastTexts()).toContain('문서가 삭제되었습니다.'));
    expect(router.sent('DELETE', `${kDocs}/d1`)).toHaveLength(1);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('offers the to-do extraction for own documents only', async () => {
    stubBackend({ ExtractTodoAndNotifyFromDoc: undefined });
    fetchRouter({ [`GET ${kDocs}`]: () => [200, [doc('mine', { user: { name: '김교사' } }), doc('theirs')]] });
    render(<KnowledgePage user={{ name: '김교사' }} />);
    fireEvent.click(await screen.findByText('문서 theirs'));
    expect(screen.getByRole('button', { name: /AI 업무 분석 \(로컬 파일 전용\)/ })).toHaveProperty('disabled', true);
    fireEvent.click(screen.getAllByRole('button', { name: '닫기' }).at(-1)!);
    fireEvent.click(screen.getByText('문서 mine'));
    fireEvent.click(screen.getByRole('button', { name: /AI 업무 분석 \(할 일 추가\)/ }));
    await waitFor(() => expect(toastTexts()).toContain('할 일 추출이 완료되었습니다! 투두리스트를 확인해 주세요.'));
    expect(argsOf('ExtractTodoAndNotifyFromDoc')).toEqual([['문서 mine', '# mine']]);
  });
});

describe('knowledge page: wiki marks and personal mode', () => {
  it('polls pending marks every 5 s and retries a failed one', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      const statuses: Record<string, string> = { w1: 'pending', w2: 'failed: model' };
      stubBackend({
        GetWikiSynthesisStatus: (id: unknown) => statuses[String(id)] ?? 'none',
        TriggerWikiSynthesis: undefined,
      });
      fetchRouter({ [`GET ${kDocs}`]: () => [200, [doc('w1'), doc('w2')]] });
      render(<KnowledgePage />);
      const row = async (id: string) => (await screen.findByText(`문서 ${id}`)).closest('tr') as HTMLElement;
      await within(await row('w1')).findByTitle('위키 생성 중');
      statuses.w1 = 'done';
      await act(async () => {
        await vi.advanceTimersByTimeAsync(5000);
      });
      await within(await row('w1')).findByTitle('위키 반영 완료');

      fireEvent.click(within(await row('w2')).getByTitle('위키 생성 실패 (클릭하여 재시도)'));
      await within(await row('w2')).findByTitle('위키 생성 중');
      expect(argsOf('TriggerWikiSynthesis')).toEqual([['w2']]);
    } finally {
      vi.useRealTimers();
    }
  });

  it('in personal mode deletes the local copy, offline too', async () => {
    stubBackend({ IsPersonalMode: true, GetLocalKnowledge: [doc('p1')], DeleteLocalKnowledge: undefined });
    const router = fetchRouter({ [`GET ${kDocs}`]: () => new Error('Failed to fetch') });
    render(<KnowledgePage />);
    fireEvent.click(await screen.findByRole('button', { name: '삭제' }));
    screen.getByText('로컬에 저장된 문서가 영구히 삭제됩니다.');
    fireEvent.change(screen.getByPlaceholderText('삭제'), { target: { value: '삭제' } });
    fireEvent.click(screen.getByRole('button', { name: '삭제하기' }));
    await waitFor(() => expect(toastTexts()).toContain('로컬 문서가 삭제되었습니다.'));
    expect(argsOf('DeleteLocalKnowledge')).toEqual([['p1']]);
    expect(router.requests.filter((r) => r.method === 'DELETE')).toHaveLength(0);
  });
});
