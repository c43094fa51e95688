import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { argsOf, backend, resetBackend } from '../testing/recordingBackend';
import { fetchRouter } from '../testing/fetchRouter';
import { toasts } from '../testing/toastRecorder';

const events = vi.hoisted(() => new Map<string, Set<(payload: unknown) => void>>());
vi.mock('../bridge', async (original) => ({
  ...(await original<typeof import('../bridge')>()),
  EventsOn: (name: string, cb: (payload: unknown) => void) => {
    if (!events.has(name)) events.set(name, new Set());
    events.get(name)!.add(cb);
    return () => events.get(name)!.delete(cb);
  },
}));
vi.mock('sonner', async () => {
  const { sonnerModule } = await import('../testing/toastRecorder');
  const record = (kind: string) => (text: string, options?: { description?: string }) =>
    toasts.push([kind, options?.description ? `${text} | ${options.description}` : text]);
  return { toast: { ...sonnerModule.toast, success: record('success'), error: record('error') } };
});

import { KnowledgeChat } from './KnowledgeChat';
import type { Announcement, KnowledgeDocument } from './dashboardSync';

const emit = (name: string, payload: unknown = '') =>
  act(() => {
    for (const cb of events.get(name) ?? []) cb(payload);
  });

const kTrip: KnowledgeDocument = {
  id: 'trip',
  title: '체험학습 운영 규정',
  source_type: 'file',
  markdown_content: '# 체험학습\n신청은 출발 7일 전까지 (보호자 동의서 첨부)',
  original_filename: '체험학습규정.hwp',
  file_url: '/uploads/체험학습규정.hwp',
};
const kNotice: Announcement = { id: 42, title: '현장체험학습 공문', content: '3월 현장체험학습 안내' };

const tripHit = { doc_id: 'trip', doc_title: '체험학습 운영 규정', source_type: 'file', display_text: '[체험학습]\n신청은 출발 7일 전까지', heading_context: '체험학습', score: 0.9, is_semantic: true };
const noticeHit = { doc_id: '42', doc_title: '현장체험학습 공문', source_type: 'text', display_text: '3월 현장체험학습 안내', heading_context: '', score: 0.5, is_semantic: false };

function answering(extra: Record<string, unknown> = {}) {
  backend({
    RefineSearchQuery: (q: unknown) => q,
    SearchKnowledge: [tripHit, noticeHit],
    SearchWikiPages: [],
    GetLocalModels: ['exaone3.5:7.8b', 'qwen2.5:1.5b'],
    GenerateAIStreamTiered: null,
    CancelAIGenerate: null,
    ...extra,
  });
}

const navigate = vi.fn();
function show(documents: KnowledgeDocument[] = [kTrip], announcements: Announcement[] = [kNotice]) {
  return render(<KnowledgeChat documents={documents} announcements={announcements} onNavigate={navigate} />);
}

const field = () => screen.getByLabelText('질문') as HTMLInputElement;
async function ask(question: string) {
  fireEvent.change(field(), { target: { value: question } });
  fireEvent.submit(field().closest('form')!);
  await waitFor(() => expect(argsOf('GenerateAIStreamTiered').length + argsOf('GetLocalModels').length).toBeGreaterThan(0));
}
const lastAnswer = () => {
  const answers = document.querySelectorAll('.kchat-msg-ai');
  return answers[answers.length - 1] as HTMLElement;
};
const stored = () => JSON.parse(localStorage.getItem('knowledge_chat_sessions') ?? 'null');

beforeEach(() => {
  resetBackend();
  localStorage.clear();
  toasts.length = 0;
  events.clear();
  navigate.mockReset();
  window.isAIGenerating = false;
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'log').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('knowledge chat', () => {
  it('streams an answer with its references and stores the conversation', async () => {
    answering();
    show();
    screen.getByText('이전 검색 내역이 없습니다.');
    screen.getByText('동기화된 문서 수: 1건');
    await ask('  체험학습 신청 기한  ');
    await waitFor(() => expect(argsOf('GenerateAIStreamTiered')).toHaveLength(1));
    const [model, system, question, tier, task] = argsOf('GenerateAIStreamTiered')[0] as string[];
    expect([model, question, tier, task]).toEqual(['qwen2.5:1.5b', '체험학습 신청 기한', 'standard', 'general']);
    expect(system).toContain('[참고 문서]\n### [참고1] 체험학습 운영 규정\n[체험학습]\n신청은 출발 7일 전까지\n\n---\n### [참고2] 현장체험학습 공문');
    expect(argsOf('RefineSearchQuery')).toEqual([]);
    expect(argsOf('SearchKnowledge')).toEqual([['체험학습 신청 기한', 5]]);
    expect(argsOf('SearchWikiPages')).toEqual([['체험학습 신청 기한', 2]]);
    expect(field().disabled).toBe(true);
    expect(document.activeElement).toBe(screen.getByRole('button', { name: '중지' }));
    expect(window.isAIGenerating).toBe(true);
    within(lastAnswer()).getByText(/규정 및 지침을 확인하며 답변을 작성 중입니다/);
    within(lastAnswer()).getByText('AI 답변이 완료된 후 참고 규정 문서를 볼 수 있습니다.');

    emit('ai:chunk', '신청은 ');
    emit('ai:chunk', '**7일 전**까지입니다.');
    expect(lastAnswer().querySelector('strong')?.textContent).toBe('7일 전');
    within(lastAnswer()).getByText(/작성 중\.\.\./);
    emit('ai:done');

    expect(window.isAIGenerating).toBe(false);
    expect(field().disabled).toBe(false);
    expect(document.activeElement).toBe(field());
    within(lastAnswer()).getByText(/^완료 소요 시간: \d+\.\d초$/);
    const conversations = stored();
    expect(conversations).toHaveLength(1);
    expect(conversations[0].title).toBe('체험학습 신청 기한');
    expect(conversations[0].messages.map((m: { role: string; content: string }) => [m.role, m.content])).toEqual([
      ['assistant', '무엇이든 물어보세요. 내장된 로컬 AI 리소스와 연동된 규정 문서를 통해 빠르게 안내해 드립니다.'],
      ['user', '체험학습 신청 기한'],
      ['assistant', '신청은 **7일 전**까지입니다.'],
    ]);
    expect(conversations[0].messages[2].references).toHaveLength(2);
    screen.getByRole('button', { name: '체험학습 신청 기한', current: true });

    // The references: closed at first, each with its own button.
    fireEvent.click(within(lastAnswer()).getByRole('button', { name: '참고 규정 문서 (2건)' }));
    const entries = lastAnswer().querySelectorAll('.kchat-ref');
    expect(entries[0].querySelector('.fi-rr-file-word')).toBeTruthy();
    expect(entries[1].textContent).toContain('[공문] 현장체험학습 공문');
    expect(entries[1].querySelector('.fi-rr-envelope-open')).toBeTruthy();
    expect((entries[1] as HTMLElement).style.borderLeftColor).toBe('rgb(139, 92, 246)');
    fireEvent.click(within(entries[1] as HTMLElement).getByRole('button', { name: '공문 확인하기' }));
    expect(navigate).toHaveBeenCalledWith('announcement');
    fireEvent.click(within(entries[0] as HTMLElement).getByRole('button', { name: '문서 보기' }));
    within(screen.getByRole('dialog')).getByText(/출발 7일 전까지 \(보호자 동의서 첨부\)/);
    // The search inside stays for the next document opened.
    fireEvent.change(screen.getByLabelText('문서 내 검색'), { target: { value: '7일' } });
    fireEvent.click(screen.getByRole('button', { name: '닫기' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    fireEvent.click(within(entries[0] as HTMLElement).getByRole('button', { name: '문서 보기' }));
    expect((screen.getByLabelText('문서 내 검색') as HTMLInputElement).value).toBe('7일');
    expect(screen.getByRole('dialog').querySelector('mark.current')?.textContent).toBe('7일');
  });

  it('with nothing found, tells the model so and shows no references', async () => {
    answering({ SearchKnowledge: new Error('localrag not init'), SearchWikiPages: null });
    show();
    await ask('급식 지도');
    await waitFor(() => expect(argsOf('GenerateAIStreamTiered')).toHaveLength(1));
    expect((argsOf('GenerateAIStreamTiered')[0][1] as string).endsWith('[참고 문서]\n현재 검색된 관련 문서 내용이 없습니다.')).toBe(true);
    expect(console.error).toHaveBeenCalledWith('Knowledge search failed:', 'localrag not init');
    emit('ai:chunk', '검색된 규정에서 관련 내용을 찾을 수 없습니다.');
    emit('ai:done');
    expect(lastAnswer().querySelector('.kchat-refs')).toBeNull();
  });

  it.each([
    ['refined when different', '체험학습신청기한', '체험학습 신청 기한', '체험학습 신청 기한'],
    ['not refined when the same', '체험학습', '체험학습', '체험학습'],
    ['not refined when empty', '체험학습', '', '체험학습'],
    ['not refined when it fails', '체험학습', new Error('timeout'), '체험학습'],
  ])('a question without blanks is %s', async (_, question, refined, searched) => {
    answering({ RefineSearchQuery: refined });
    show();
    await ask(question);
    await waitFor(() => expect(argsOf('GenerateAIStreamTiered')).toHaveLength(1));
    expect(argsOf('RefineSearchQuery')).toEqual([[question]]);
    expect(argsOf('SearchKnowledge')).toEqual([[searched, 5]]);
    expect(argsOf('GenerateAIStreamTiered')[0][2]).toBe(question);
  });

  it.each([
    ['메모리 부족 (404)', '⚠️ **메모리 부족 안내**', '메모리 부족 안내'],
    ['Ollama 연결 오류 (404): model not found', '⚠️ **AI 모델 미설치 안내**', 'AI 모델 미설치 안내'],
    ['클라우드 AI 연결 오류 (500): boom', '[오류 발생: 클라우드 AI 연결 오류 (500): boom]', '[오류 발생: 클라우드 AI 연결 오류 (500): boom]'],
  ])('an error "%s" ends the answer with its notice', async (error, stored0, shown) => {
    answering();
    show();
    await ask('출장 신청');
    await waitFor(() => expect(argsOf('GenerateAIStreamTiered')).toHaveLength(1));
    emit('ai:chunk', '답변 일부');
    emit('ai:error', error);
    expect(stored()[0].messages[2].content.startsWith(`답변 일부\n\n${stored0}`)).toBe(true);
    within(lastAnswer()).getByText(shown, { exact: false });
    expect(window.isAIGenerating).toBe(false);
  });

  it('without a local model takes both messages back and restores the question', async () => {
    answering({ GetLocalModels: [] });
    show();
    await ask('연가 신청 방법');
    await waitFor(() => expect(toasts).toEqual([['error', '로컬 AI 모델이 없습니다. 먼저 설치해주세요.']]));
    expect(field().value).toBe('연가 신청 방법');
    expect(field().disabled).toBe(false);
    expect(document.querySelectorAll('.kchat-msg')).toHaveLength(1);
    screen.getByText('이전 검색 내역이 없습니다.');
    expect(argsOf('GenerateAIStreamTiered')).toEqual([]);
    expect(stored() ?? []).toEqual([]);
  });

  it('the cloud choice writes on the cloud model without asking for local ones', async () => {
    answering();
    show();
    fireEvent.click(screen.getByRole('button', { name: '클라우드 AI' }));
    await ask('출장 신청');
    await waitFor(() => expect(argsOf('GenerateAIStreamTiered')).toHaveLength(1));
    expect(argsOf('GenerateAIStreamTiered')[0][0]).toBe('gpt-4o-mini');
    expect(argsOf('GetLocalModels')).toEqual([]);
    expect((screen.getByRole('button', { name: '로컬 AI' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('stop keeps the text, adds the note and hears nothing later', async () => {
    answering();
    show();
    await ask('초과근무 신청');
    await waitFor(() => expect(argsOf('GenerateAIStreamTiered')).toHaveLength(1));
    emit('ai:chunk', '초과근무는 전날까지');
    fireEvent.click(screen.getByRole('button', { name: '중지' }));
    expect(argsOf('CancelAIGenerate')).toEqual([[]]);
    emit('ai:chunk', ' 늦은 조각');
    emit('ai:done');
    expect(stored()[0].messages[2].content).toBe('초과근무는 전날까지\n\n*(답변 생성이 중단되었습니다)*');
    expect(stored()[0].messages[2].isGenerating).toBe(false);
    within(lastAnswer()).getByText('(답변 생성이 중단되었습니다)');
    screen.getByRole('button', { name: /보내기/ });
  });

  it('a stop before the search has answered sends nothing and gives the question back', async () => {
    let answer!: (v: unknown) => void;
    answering({ SearchKnowledge: () => new Promise((r) => (answer = r)) });
    show();
    fireEvent.change(field(), { target: { value: '학폭 신고' } });
    fireEvent.submit(field().closest('form')!);
    await waitFor(() => expect(argsOf('SearchKnowledge')).toHaveLength(1));
    fireEvent.click(screen.getByRole('button', { name: '중지' }));
    await act(async () => answer([]));
    expect(argsOf('GenerateAIStreamTiered')).toEqual([]);
    expect(field().value).toBe('학폭 신고');
    expect(document.querySelectorAll('.kchat-msg')).toHaveLength(1);
  });

  it('reopens the stored conversations, answers finished, and switches, starts and deletes them', async () => {
    localStorage.setItem(
      'knowledge_chat_sessions',
      JSON.stringify([
        { id: '2', title: '두 번째', updatedAt: '', messages: [{ id: '2_u', role: 'user', content: '두 번째' }, { id: '2_a', role: 'assistant', content: '끊긴 답', isGenerating: true }] },
        { id: '1', title: '첫 번째', updatedAt: '', messages: [{ id: '1_u', role: 'user', content: '첫 번째' }, { id: '1_a', role: 'assistant', content: '첫 답', elapsedTime: '2.5' }] },
      ]),
    );
    answering();
    show();
    within(lastAnswer()).getByText('끊긴 답');
    within(lastAnswer()).getByText('완료 소요 시간: 0.0초');
    fireEvent.click(screen.getByRole('button', { name: '첫 번째' }));
    within(lastAnswer()).getByText('완료 소요 시간: 2.5초');

    // A follow-up question goes into the current conversation.
    await ask('추가 질문');
    await waitFor(() => expect(argsOf('GenerateAIStreamTiered')).toHaveLength(1));
    emit('ai:done');
    expect(stored().map((c: { id: string; messages: unknown[] }) => [c.id, c.messages.length])).toEqual([['2', 2], ['1', 4]]);

    fireEvent.click(screen.getByRole('button', { name: '첫 번째 삭제' }));
    expect(stored().map((c: { id: string }) => c.id)).toEqual(['2']);
    expect(document.querySelectorAll('.kchat-msg')).toHaveLength(1);
    fireEvent.click(screen.getByRole('button', { name: '두 번째' }));
    fireEvent.click(screen.getByRole('button', { name: /새 문의하기/ }));
    expect(document.querySelectorAll('.kchat-msg')).toHaveLength(1);
    expect(screen.queryByRole('button', { current: true })).toBeNull();
  });

  it.each([
    [200, { id: 'qa-1' }, ['success', '질의응답이 공유 지식베이스에 등록되었습니다! | 다른 선생님들도 비슷한 질문 시 이 답변을 참조하게 됩니다.']],
    [403, { error: 'forbidden' }, ['error', '지식베이스 공유에 실패했습니다: {"error":"forbidden"}']],
    [0, new Error('Failed to fetch'), ['error', '서버 오류가 발생했습니다: Failed to fetch']],
  ])('sharing a question and answer (status %s)', async (status, body, toast) => {
    localStorage.setItem(
      'knowledge_chat_sessions',
      JSON.stringify([
        {
          id: '1',
          title: 't',
          updatedAt: '',
          messages: [
            { id: 'welcome', role: 'assistant', content: '무엇이든 물어보세요.' },
            { id: '0_a', role: 'assistant', content: '질문 없는 답' },
            { id: '1_u', role: 'user', content: '체험학습 신청은 언제까지 해야 하나요 보호자 동의서도 필요한가요' },
            { id: '1_a', role: 'assistant', content: '출발 7일 전까지입니다.' },
          ],
        },
      ]),
    );
    const server = fetchRouter({ 'POST /api/plugins/knowledge/docs': () => (body instanceof Error ? body : [status, body]) });
    show();
    const shares = screen.getAllByRole('button', { name: '💡 이 질의응답을 공유 지식베이스에 추가하기' });
    expect(shares).toHaveLength(2);
    fireEvent.click(shares[0]);
    fireEvent.click(shares[1]);
    await waitFor(() => expect(toasts).toEqual([toast]));
    expect(server.requests).toHaveLength(1);
    expect(server.requests[0].body).toEqual({
      title: '[자주 묻는 질문] 체험학습 신청은 언제까지 해야 하나요 보호자 ...',
      source_type: 'qa',
      original_filename: 'ai_qa_history.md',
      content: '**질문:**\n체험학습 신청은 언제까지 해야 하나요 보호자 동의서도 필요한가요\n\n**AI 규정 요약:**\n출발 7일 전까지입니다.',
    });
  });
});
