import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { UserRecord } from '../ui/user';
import { argsOf, backend, calls, resetBackend, type Fakes } from '../testing/recordingBackend';
import { toasts } from '../testing/toastRecorder';
import { BehaviorOpinionPage } from './BehaviorOpinionPage';

vi.mock('sonner', async () => (await import('../testing/toastRecorder')).sonnerModule);

const teacher: UserRecord = { name: '김교사', grade: 3, classNum: 2 };
const roster = [
  { id: 's1', number: 1, name: '김하나', grade: 3, class_num: 2 },
  { id: 's2', number: 2, name: '이둘', grade: 3, class_num: 2 },
  { id: 's3', number: 3, name: '박셋', grade: 3, class_num: 2 },
];
const opinion = (student_id: string, content: string) => ({ id: `o-${student_id}`, student_id, content, created_at: '2026-03-02T00:00:00Z' });

// A promise the test settles itself, for a model answer still under way.
function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

function show(ops: Fakes = {}, user: UserRecord = teacher) {
  backend({
    GetLocalStudents: JSON.stringify(roster),
    SyncLocalStudentsConfig: undefined,
    GetOpinionRecords: [opinion('s1', '  예전 의견임.  '), opinion('s3', '   ')],
    GetCounselingRecords: null,
    GetCurriculumEvaluations: null,
    GetLocalModels: ['qwen2.5:1.5b'],
    GenerateAISyncTiered: (_m: unknown, prompt: unknown) => `이 학생은 ${String(prompt).includes('[2번') ? '둘' : '하나'}임.`,
    SaveOpinionRecord: undefined,
    SaveOpinionHistory: undefined,
    GetOpinionHistories: null,
    DeleteOpinionHistory: undefined,
    GetToken: 'tok',
    ...ops,
  });
  return render(<BehaviorOpinionPage user={user} />);
}

const box = (name: string) => screen.getByLabelText(name) as HTMLTextAreaElement;
const names = (op: Parameters<typeof argsOf>[0]) => argsOf(op).map((a) => a[0]);

async function startBatch() {
  await screen.findByLabelText('박셋');
  fireEvent.click(screen.getByRole('button', { name: '✨ AI 일괄 자동 생성' }));
}

let fetchMock: ReturnType<typeof vi.fn>;

beforeEach(() => {
  resetBackend();
  toasts.length = 0;
  fetchMock = vi.fn(async () => new Response(JSON.stringify({ users: [] }), { status: 200 }));
  vi.stubGlobal('fetch', fetchMock);
  vi.spyOn(window, 'confirm').mockReturnValue(true);
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('loading', () => {
  it('shows the class with the stored texts and asks the server for the class list', async () => {
    show();
    await screen.findByLabelText('김하나');
    await waitFor(() => expect(box('김하나').value).toBe('  예전 의견임.  '));
    expect(box('이둘').value).toBe('');
    expect(box('이둘').placeholder).toBe('이둘 학생의 행동특성 및 종합의견을 입력하세요...');
    expect(screen.getAllByText('3학년 2반')).toHaveLength(3);
    await waitFor(() => expect(String(fetchMock.mock.calls[0]?.[0])).toContain('/api/core/users?role=student&page_size=200&grade=3&class_num=2'));
  });

  it('without a grade or class shows the empty roster and asks nobody', async () => {
    show({}, { name: '김교사' });
    await screen.findByText('조회된 학생이 없습니다. 학생관리 메뉴에서 먼저 학생을 등록해주세요.');
    expect((screen.getByRole('button', { name: '✨ AI 일괄 자동 생성' }) as HTMLButtonElement).disabled).toBe(true);
    expect(fetchMock).not.toHaveBeenCalled();
    expect(calls).toEqual([]);
  });
});

describe('drafting the class', () => {
  it('archives non-blank texts trimmed, drafts each student and saves the cleaned answers', async () => {
    show();
    await startBatch();
    await waitFor(() => expect(toasts).toContainEqual(['success', '학생들 행동특성 자동 완성이 종료되었습니다!']));
    expect(window.confirm).toHaveBeenCalledWith(
      '모든 학생에 대해 새로운 초안이 일괄 생성됩니다.\n(기존에 작성된 내용들은 자동으로 히스토리에 보관됩니다)\n계속 진행하시겠습니까?',
    );
    expect(argsOf('SaveOpinionHistory')).toEqual([['s1', '예전 의견임.']]);
    expect(argsOf('SaveOpinionRecord')).toEqual([
      ['s1', '하나임.'],
      ['s2', '둘임.'],
      ['s3', '하나임.'],
    ]);
    expect(argsOf('GenerateAISyncTiered').map((a) => [a[0], a[2], a[3]])).toEqual(Array(3).fill(['qwen2.5:1.5b', 'standard', 'student_record']));
    expect(argsOf('GetCurriculumEvaluations')).toHaveLength(1);
    expect(names('GetCounselingRecords')).toEqual(['s1', 's2', 's3']);
    expect(box('이둘').value).toBe('둘임.');
    screen.getByRole('button', { name: '✨ AI 일괄 자동 생성' });
  });

  it('ends the whole run at the first failure: earlier students keep their drafts, later ones are untouched', async () => {
    show({
      GenerateAISyncTiered: (_m: unknown, prompt: unknown) =>
        String(prompt).includes('[2번') ? new Error('모델이 응답하지 않습니다') : '하나의 초안임.',
    });
    await startBatch();
    await waitFor(() => expect(toasts).toContainEqual(['error', '생성 중 오류 발생: 모델이 응답하지 않습니다']));
    expect(argsOf('SaveOpinionRecord')).toEqual([['s1', '하나의 초안임.']]);
    expect(names('GenerateAISyncTiered')).toHaveLength(2);
    expect(names('GetCounselingRecords')).toEqual(['s1', 's2']);
    expect(toasts.map((t) => t[1])).not.toContain('학생들 행동특성 자동 완성이 종료되었습니다!');
    await screen.findByRole('button', { name: '✨ AI 일괄 자동 생성' });
    expect(box('김하나').value).toBe('하나의 초안임.');
  });

  it('a cancelled run still saves the answer in flight, drafts nothing else and shows no closing message', async () => {
    const first = deferred<string>();
    show({ GenerateAISyncTiered: () => first.promise });
    await startBatch();
    await screen.findByText('실시간 개별 생성 중... (1/3 - 김하나)');
    fireEvent.click(screen.getByRole('button', { name: '취소' }));
    expect(toasts).toContainEqual(['info', '자동 생성이 취소되었습니다.']);
    expect(screen.queryByText(/실시간 개별 생성 중/)).toBeNull();

    // A new run started meanwhile is the page's own; the old answer arriving must not end it.
    const second = deferred<string>();
    backend({ GenerateAISyncTiered: () => second.promise });
    fireEvent.click(screen.getByRole('button', { name: '✨ AI 일괄 자동 생성' }));
    await waitFor(() => expect(argsOf('GenerateAISyncTiered')).toHaveLength(2));
    await act(async () => first.resolve('이 학생은 늦게 온 답임.'));
    await waitFor(() => expect(argsOf('SaveOpinionRecord')).toContainEqual(['s1', '늦게 온 답임.']));
    screen.getByText(/실시간 개별 생성 중\.\.\. \(1\/3 - 김하나\)/);
    // One request per run: the cancelled run went no further.
    expect(argsOf('GenerateAISyncTiered')).toHaveLength(2);
    expect(toasts.map((t) => t[1])).not.toContain('학생들 행동특성 자동 완성이 종료되었습니다!');
    fireEvent.click(screen.getByRole('button', { name: '취소' }));
    await act(async () => second.resolve(''));
    expect(argsOf('SaveOpinionRecord')).toEqual([['s1', '늦게 온 답임.']]);
  });

  // A store the fake back end keeps, so a read after a save sees the save.
  function storedOpinions() {
    const rows = new Map<string, string>([['s1', '  예전 의견임.  ']]);
    return {
      GetOpinionRecords: () => [...rows].map(([id, content]) => opinion(id, content)),
      SaveOpinionRecord: (id: unknown, content: unknown) => void rows.set(String(id), String(content)),
      text: (id: string) => rows.get(id),
    };
  }

  it('a late answer never replaces a text saved meanwhile, on the open page or after it was left', async () => {
    for (const leave of [false, true]) {
      const store = storedOpinions();
      const first = deferred<string>();
      const view = show({ ...store, GenerateAISyncTiered: () => first.promise });
      await startBatch();
      await screen.findByText('실시간 개별 생성 중... (1/3 - 김하나)');
      if (leave) {
        view.unmount();
        show(store);
      }
      await waitFor(() => expect(box('김하나').value).toBe('  예전 의견임.  '));
      fireEvent.change(box('김하나'), { target: { value: '선생님이 고친 의견.' } });
      fireEvent.blur(box('김하나'));
      await waitFor(() => expect(store.text('s1')).toBe('선생님이 고친 의견.'));
      await act(async () => first.resolve('이 학생은 늦게 온 초안임.'));
      await act(async () => {});
      expect(store.text('s1')).toBe('선생님이 고친 의견.');
      expect(box('김하나').value).toBe('선생님이 고친 의견.');
      if (leave) {
        // Nothing more of the left run: no other student drafted or archived.
        expect(argsOf('GenerateAISyncTiered')).toHaveLength(1);
      } else {
        await waitFor(() => expect(toasts).toContainEqual(['success', '학생들 행동특성 자동 완성이 종료되었습니다!']));
        expect(store.text('s2')).toBe('늦게 온 초안임.');
      }
      cleanup();
      resetBackend();
      toasts.length = 0;
    }
  });

  it('a draft that lands while the teacher is in the box leaves the box, its cursor and the store to the teacher', async () => {
    for (const typed of [true, false]) {
      const store = storedOpinions();
      const first = deferred<string>();
      show({ ...store, GenerateAISyncTiered: (_m: unknown, p: unknown) => (String(p).includes('[1번') ? first.promise : '이 학생은 다른 초안임.') });
      await startBatch();
      await screen.findByText('실시간 개별 생성 중... (1/3 - 김하나)');
      const mine = box('김하나');
      mine.focus();
      fireEvent.focus(mine);
      if (typed) fireEvent.change(mine, { target: { value: '  예전 의견임.  선생님이 쓰는 중' } });
      await act(async () => first.resolve('이 학생은 늦게 온 초안임.'));
      await waitFor(() => expect(toasts).toContainEqual(['success', '학생들 행동특성 자동 완성이 종료되었습니다!']));
      // The same element, still focused, with what the teacher had in it.
      expect(box('김하나')).toBe(mine);
      expect(document.activeElement).toBe(mine);
      expect(mine.value).toBe(typed ? '  예전 의견임.  선생님이 쓰는 중' : '  예전 의견임.  ');
      expect(store.text('s1')).toBe('  예전 의견임.  ');
      expect(store.text('s2')).toBe('다른 초안임.');
      fireEvent.blur(mine);
      mine.blur();
      if (typed) await waitFor(() => expect(store.text('s1')).toBe('  예전 의견임.  선생님이 쓰는 중'));
      else expect(argsOf('SaveOpinionRecord').map((a) => a[0])).toEqual(['s2', 's3']);
      cleanup();
      resetBackend();
      toasts.length = 0;
    }
  });

  it('a box typed in and left unsaved keeps its words through a run: the failed save is no cue for the draft', async () => {
    let failSave = true;
    const store = storedOpinions();
    show({
      ...store,
      SaveOpinionRecord: (id: unknown, content: unknown) => {
        if (failSave) return new Error('disk I/O error');
        store.SaveOpinionRecord(id, content);
      },
    });
    await waitFor(() => expect(box('김하나').value).toBe('  예전 의견임.  '));
    fireEvent.change(box('김하나'), { target: { value: '저장 못 한 의견' } });
    fireEvent.blur(box('김하나'));
    await waitFor(() => expect(toasts).toContainEqual(['error', '저장 실패: disk I/O error']));
    failSave = false;
    fireEvent.click(screen.getByRole('button', { name: '✨ AI 일괄 자동 생성' }));
    await waitFor(() => expect(toasts).toContainEqual(['success', '학생들 행동특성 자동 완성이 종료되었습니다!']));
    expect(box('김하나').value).toBe('저장 못 한 의견');
    expect(store.text('s1')).toBe('  예전 의견임.  ');
    expect(box('이둘').value).toBe('둘임.');
  });

  it('moves the focus to 취소 when a run starts and back to the start button when it ends or is cancelled', async () => {
    const first = deferred<string>();
    show({ GenerateAISyncTiered: () => first.promise });
    await screen.findByLabelText('박셋');
    const start = () => screen.getByRole('button', { name: '✨ AI 일괄 자동 생성' });
    start().focus();
    fireEvent.click(start());
    await waitFor(() => expect(document.activeElement).toBe(screen.getByRole('button', { name: '취소' })));
    fireEvent.click(screen.getByRole('button', { name: '취소' }));
    await waitFor(() => expect(document.activeElement).toBe(start()));
    await act(async () => first.resolve(''));

    backend({ GenerateAISyncTiered: '이 학생은 초안임.' });
    fireEvent.click(start());
    await waitFor(() => expect(toasts).toContainEqual(['success', '학생들 행동특성 자동 완성이 종료되었습니다!']));
    await waitFor(() => expect(document.activeElement).toBe(start()));

    // A teacher typing in a box when the run ends stays there.
    const later = deferred<string>();
    backend({ GenerateAISyncTiered: () => later.promise });
    fireEvent.click(start());
    await screen.findByRole('button', { name: '취소' });
    box('이둘').focus();
    await act(async () => later.resolve(''));
    await waitFor(() => expect(screen.getAllByRole('button', { name: '✨ AI 일괄 자동 생성' })).toHaveLength(1));
    expect(document.activeElement).toBe(box('이둘'));
  });

  it('without a local model shows the engine message and archives nothing', async () => {
    show({ GetLocalModels: [] });
    fetchMock.mockImplementation(async () => new Response(JSON.stringify({ users: [], models: [] }), { status: 200 }));
    await startBatch();
    await waitFor(() =>
      expect(toasts).toContainEqual([
        'error',
        '로컬 AI 모델이 설치되어 있지 않습니다. 설정 > AI 모델 관리에서 모델을 먼저 받아주세요. (예: ollama pull qwen2.5:1.5b)',
      ]),
    );
    expect(argsOf('SaveOpinionHistory')).toEqual([]);
    expect(argsOf('GenerateAISyncTiered')).toEqual([]);
  });

  it('an answer empty after clean-up saves nothing but keeps the archived copy', async () => {
    show({ GenerateAISyncTiered: '  이 학생은  ' });
    await startBatch();
    await waitFor(() => expect(toasts).toContainEqual(['success', '학생들 행동특성 자동 완성이 종료되었습니다!']));
    expect(argsOf('SaveOpinionHistory')).toEqual([['s1', '예전 의견임.']]);
    expect(argsOf('SaveOpinionRecord')).toEqual([]);
    expect(box('김하나').value).toBe('  예전 의견임.  ');
  });

  it('refusing the confirmation changes nothing', async () => {
    vi.mocked(window.confirm).mockReturnValue(false);
    show();
    await startBatch();
    expect(argsOf('GetLocalModels')).toEqual([]);
    expect(screen.queryByRole('button', { name: '취소' })).toBeNull();
  });
});

describe('editing', () => {
  it('saves a changed text box when it is left, without archiving; an unchanged one calls nothing', async () => {
    show();
    await waitFor(() => expect(box('김하나').value).toBe('  예전 의견임.  '));
    fireEvent.blur(box('김하나'));
    expect(argsOf('SaveOpinionRecord')).toEqual([]);

    fireEvent.change(box('이둘'), { target: { value: ' 새 의견임. ' } });
    fireEvent.blur(box('이둘'));
    await waitFor(() => expect(toasts).toContainEqual(['success', '저장되었습니다.']));
    expect(argsOf('SaveOpinionRecord')).toEqual([['s2', ' 새 의견임. ']]);
    expect(argsOf('SaveOpinionHistory')).toEqual([]);
  });

  it('shows a failed save with its text and keeps the list', async () => {
    show({ SaveOpinionRecord: new Error('disk I/O error') });
    await waitFor(() => expect(box('김하나').value).toBe('  예전 의견임.  '));
    fireEvent.change(box('김하나'), { target: { value: '고침' } });
    fireEvent.blur(box('김하나'));
    await waitFor(() => expect(toasts).toContainEqual(['error', '저장 실패: disk I/O error']));
  });
});

describe('the history dialog', () => {
  const entries = [
    { id: 'h2', student_id: 's1', content: '둘째 초안\n줄바꿈', created_at: '2026-03-03T01:00:00Z' },
    { id: 'h1', student_id: 's1', content: '첫 초안', created_at: '2026-03-02T01:00:00Z' },
  ];

  async function openHistory(name: string) {
    await screen.findByLabelText(name);
    const row = box(name).closest('li') as HTMLElement;
    fireEvent.click(within(row).getByRole('button', { name: /작성 히스토리/ }));
    return screen.findByRole('dialog', { name: `${name} 학생 작성 히스토리` });
  }

  it('restores an entry, archiving the trimmed current text first, and keeps the entry', async () => {
    show({ GetOpinionHistories: entries });
    await waitFor(() => expect(box('김하나').value).toBe('  예전 의견임.  '));
    const dialog = await openHistory('김하나');
    expect(argsOf('GetOpinionHistories')).toEqual([['s1']]);
    within(dialog).getByText((_, el) => el?.textContent === '둘째 초안\n줄바꿈');
    expect(within(dialog).getAllByText(/^🕒 .+ 보관됨$/)).toHaveLength(2);
    fireEvent.click(within(dialog).getAllByRole('button', { name: '이 기록으로 복구' })[1]);
    await waitFor(() => expect(toasts).toContainEqual(['success', '선택한 이전 기록으로 복구되었습니다.']));
    expect(window.confirm).toHaveBeenCalledWith('이전 내용으로 되돌리시겠습니까? 현재 작성된 내용은 히스토리에 보관됩니다.');
    expect(argsOf('SaveOpinionHistory')).toEqual([['s1', '예전 의견임.']]);
    expect(argsOf('SaveOpinionRecord')).toEqual([['s1', '첫 초안']]);
    expect(argsOf('DeleteOpinionHistory')).toEqual([]);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(box('김하나').value).toBe('첫 초안');
  });

  it('restoring over an empty or blank text archives nothing; a failure shows its text', async () => {
    show({ GetOpinionHistories: entries, SaveOpinionRecord: new Error('locked') });
    const dialog = await openHistory('박셋');
    fireEvent.click(within(dialog).getAllByRole('button', { name: '이 기록으로 복구' })[0]);
    await waitFor(() => expect(toasts).toContainEqual(['error', '복구 실패: locked']));
    expect(argsOf('SaveOpinionHistory')).toEqual([]);
    screen.getByRole('dialog');
  });

  it('deletes one entry after confirmation, closes with Escape, and shows an empty history', async () => {
    show({ GetOpinionHistories: entries });
    let dialog = await openHistory('김하나');
    fireEvent.click(within(dialog).getAllByRole('button', { name: '기록 삭제' })[0]);
    await waitFor(() => expect(toasts).toContainEqual(['success', '기록이 삭제되었습니다.']));
    expect(argsOf('DeleteOpinionHistory')).toEqual([['h2']]);
    expect(within(dialog).getAllByRole('button', { name: '기록 삭제' })).toHaveLength(1);
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();

    backend({ GetOpinionHistories: null });
    dialog = await openHistory('이둘');
    await within(dialog).findByText('보관된 이전 기록이 없습니다.');
    fireEvent.click(within(dialog).getByRole('button', { name: '닫기' }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('a failed load says so', async () => {
    show({ GetOpinionHistories: new Error('x') });
    await openHistory('김하나');
    await waitFor(() => expect(toasts).toContainEqual(['error', '히스토리 로드 실패']));
  });
});

describe('the NEIS clipboard mode', () => {
  it('keeps the window on top while on, copies saved texts, and releases the window when switched off or left', async () => {
    const writeText = vi.fn(async () => {});
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    const { unmount } = show({ WindowSetAlwaysOnTop: undefined });
    await waitFor(() => expect(box('김하나').value).toBe('  예전 의견임.  '));
    fireEvent.click(screen.getByRole('button', { name: '📋 나이스 자동 클립보드 OFF' }));
    expect(argsOf('WindowSetAlwaysOnTop')).toEqual([[true]]);
    expect(toasts).toContainEqual(['success', '나이스 자동 클립보드 켜짐 (항상 위 고정)\n학생 칸을 누르면 즉시 복사됩니다!']);

    fireEvent.click(screen.getByRole('button', { name: '클릭하여 복사하기 (김하나)' }));
    await waitFor(() => expect(toasts).toContainEqual(['success', '[김하나] 복사 완료! 나이스 창에 붙여넣으세요.']));
    expect(writeText).toHaveBeenCalledWith('  예전 의견임.  ');
    fireEvent.click(screen.getByRole('button', { name: '클릭하여 복사하기 (이둘)' }));
    expect(toasts).toContainEqual(['error', '복사할 내용이 없습니다.']);

    fireEvent.click(screen.getByRole('button', { name: '📋 나이스 자동 클립보드 ON' }));
    expect(argsOf('WindowSetAlwaysOnTop')).toEqual([[true], [false]]);
    expect(toasts).toContainEqual(['error', '자동 클립보드 모드가 해제되었습니다.']);
    expect(screen.queryByRole('button', { name: '클릭하여 복사하기 (김하나)' })).toBeNull();

    fireEvent.click(screen.getByRole('button', { name: '📋 나이스 자동 클립보드 OFF' }));
    unmount();
    expect(argsOf('WindowSetAlwaysOnTop')).toEqual([[true], [false], [true], [false]]);
  });
});
