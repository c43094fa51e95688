import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { argsOf, backend, resetBackend } from '../testing/recordingBackend';
import { toast } from '../testing/toastRecorder';
import { TodoPage } from './TodoPage';
import type { TodoItem } from './todoChecklist';

vi.mock('sonner', async () => (await import('../testing/toastRecorder')).sonnerModule);

const steps = (...done: boolean[]) => JSON.stringify(done.map((d, i) => ({ text: `단계 ${i + 1}`, done: d })));

function todo(id: string, fields: Partial<TodoItem> = {}): TodoItem {
  return {
    id,
    title: `할 일 ${id}`,
    description: '',
    scope: 'personal',
    priority: 0,
    is_completed: false,
    created_at: '2026-03-01T00:00:00Z',
    checklist: '[]',
    ...fields,
  };
}

// The back end's todo operations over a list kept newest first.
function fakeTodos(initial: TodoItem[]) {
  const items = initial.map((i) => ({ ...i }));
  let next = 0;
  backend({
    GetTodos: (scope: unknown, status: unknown) => {
      const listed = items.filter(
        (i) =>
          (scope === 'all' || scope === i.scope) &&
          (status === 'all' || (status === 'completed' && i.is_completed) || (status === 'active' && !i.is_completed)),
      );
      return listed.length ? listed.map((i) => ({ ...i })) : null;
    },
    SaveTodoItem: (title: unknown, description: unknown, scope: unknown, priority: unknown) => {
      items.unshift(todo(`new${++next}`, { title: title as string, description: description as string, scope: scope as string, priority: priority as number }));
    },
    UpdateTodoChecklist: (id: unknown, text: unknown) => {
      for (const i of items) if (i.id === id) i.checklist = text as string;
    },
    ToggleTodoItem: (id: unknown) => {
      const item = items.find((i) => i.id === id);
      if (!item) return new Error('sql: no rows in result set');
      item.is_completed = !item.is_completed;
    },
    DeleteTodoItems: (ids: unknown) => {
      for (const id of ids as string[]) {
        const at = items.findIndex((i) => i.id === id);
        if (at >= 0) items.splice(at, 1);
      }
    },
  });
  return items;
}

// The card of an item once it is listed.
const found = async (title: string) => (await screen.findByText(title)).textContent!;
const card = (title: string) =>
  within(document.querySelector('.todo-list') as HTMLElement).getByText(title).closest('li') as HTMLElement;
const select = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });

beforeEach(() => {
  resetBackend();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.clearAllMocks();
});

describe('todo page list', () => {
  it('lists the active items with their badges and follows the filters', async () => {
    fakeTodos([
      todo('a', { title: '체험학습 신청서', scope: 'school', description: '3월 8일까지 제출\n학년부', checklist: steps(true, false, false) }),
      todo('b', { title: '알림장 작성' }),
      todo('c', { title: '깨진 목록', checklist: '{not json' }),
      todo('d', { title: '끝난 일', is_completed: true }),
    ]);
    render(<TodoPage />);
    screen.getByText('로딩 중...');
    await screen.findByText('체험학습 신청서');
    expect(argsOf('GetTodos')).toEqual([['all', 'active']]);

    const school = card('체험학습 신청서');
    within(school).getByText('학교업무');
    within(school).getByText('진행도: 33% (1/3)');
    within(school).getByText(/3월 8일까지 제출/);
    for (const plain of ['알림장 작성', '깨진 목록']) {
      expect(within(card(plain)).queryByText(/진행도/)).toBeNull();
      expect(within(card(plain)).queryByText('학교업무')).toBeNull();
    }
    expect(screen.queryByText('끝난 일')).toBeNull();

    select('진행 상태 보기', 'completed');
    await screen.findByText('끝난 일');
    expect(screen.queryByText('알림장 작성')).toBeNull();
    select('업무 범위 보기', 'school');
    await screen.findByText('등록된 할 일이 없습니다.'); // null from the back end
    expect(screen.queryByText('전체 선택')).toBeNull();
    expect(argsOf('GetTodos').slice(1)).toEqual([
      ['all', 'completed'],
      ['school', 'completed'],
    ]);
  });

  it('keeps only the newest answer when filters change faster than the back end answers', async () => {
    const answers: Array<(value: unknown) => void> = [];
    backend({ GetTodos: () => new Promise((resolve) => answers.push(resolve)) });
    render(<TodoPage />);
    select('진행 상태 보기', 'all');
    await waitFor(() => expect(answers).toHaveLength(2));
    await act(async () => answers[1]([todo('new', { title: '새 목록' })]));
    await act(async () => answers[0]([todo('old', { title: '예전 목록' })]));
    screen.getByText('새 목록');
    expect(screen.queryByText('예전 목록')).toBeNull();
    expect(screen.queryByText('로딩 중...')).toBeNull();
  });

  it('ticks an item complete, and only logs a failed toggle', async () => {
    const items = fakeTodos([todo('a', { title: '출석부 마감' }), todo('b', { title: '회의록' })]);
    render(<TodoPage />);
    fireEvent.click(within(card(await found('출석부 마감'))).getByTitle('완료 표시'));
    await waitFor(() => expect(screen.queryByText('출석부 마감')).toBeNull());
    expect(argsOf('ToggleTodoItem')).toEqual([['a']]);
    expect(items[0].is_completed).toBe(true);

    items.splice(1, 1); // deleted meanwhile elsewhere
    const reads = argsOf('GetTodos').length;
    fireEvent.click(within(card('회의록')).getByLabelText('완료 표시'));
    await waitFor(() => expect(console.error).toHaveBeenCalled());
    expect(argsOf('GetTodos')).toHaveLength(reads);
    expect(toast.error).not.toHaveBeenCalled();
  });
});

describe('todo page adding', () => {
  it('refuses a blank title and stores the title as typed with the chosen scope', async () => {
    fakeTodos([]);
    render(<TodoPage />);
    await screen.findByText('등록된 할 일이 없습니다.');
    fireEvent.click(screen.getByRole('button', { name: '+ 새 할 일 추가' }));
    const title = screen.getByPlaceholderText('할 일 제목을 입력하세요');
    expect(document.activeElement).toBe(title);

    fireEvent.change(title, { target: { value: '   ' } });
    fireEvent.click(screen.getByRole('button', { name: '추가' }));
    expect(toast.warning).toHaveBeenCalledWith('제목을 입력하세요');
    expect(argsOf('SaveTodoItem')).toEqual([]);

    fireEvent.change(title, { target: { value: ' 교무회의 자료' } });
    fireEvent.change(screen.getByLabelText('업무 범위'), { target: { value: 'school' } });
    fireEvent.submit(title); // Enter in the title field
    await screen.findByText('교무회의 자료', { exact: false });
    expect(argsOf('SaveTodoItem')).toEqual([[' 교무회의 자료', '', 'school', 0]]);
    expect(toast.success).toHaveBeenCalledWith('할 일이 추가되었습니다.');
    expect(screen.queryByRole('dialog')).toBeNull();
    within(card('교무회의 자료')).getByText('학교업무');
  });

  it('keeps the dialog on a failure and starts empty again after cancel', async () => {
    fakeTodos([]);
    backend({ SaveTodoItem: new Error('local db not initialized') });
    render(<TodoPage />);
    await screen.findByText('등록된 할 일이 없습니다.');
    fireEvent.click(screen.getByRole('button', { name: '+ 새 할 일 추가' }));
    fireEvent.change(screen.getByPlaceholderText('할 일 제목을 입력하세요'), { target: { value: '성적 입력' } });
    fireEvent.change(screen.getByLabelText('업무 범위'), { target: { value: 'school' } });
    fireEvent.click(screen.getByRole('button', { name: '추가' }));
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith('추가에 실패했습니다.'));
    screen.getByRole('dialog');

    fireEvent.click(screen.getByRole('button', { name: '취소' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: '+ 새 할 일 추가' }));
    expect((screen.getByPlaceholderText('할 일 제목을 입력하세요') as HTMLInputElement).value).toBe('');
    expect((screen.getByLabelText('업무 범위') as HTMLSelectElement).value).toBe('personal');
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('todo page detail dialog', () => {
  it('shows the item and stores each tick, the list badge following', async () => {
    const items = fakeTodos([
      todo('a', { title: '상담 주간 준비', scope: 'school', description: '일정 안내\n자료 준비', checklist: steps(true, false, false) }),
    ]);
    render(<TodoPage />);
    fireEvent.click(await screen.findByText('상담 주간 준비'));
    const dialog = screen.getByRole('dialog');
    within(dialog).getByText('학교 공용 업무');
    within(dialog).getByText('33% (1 / 3 완료)');
    expect(within(dialog).getByRole('progressbar', { name: '진행률' }).getAttribute('aria-valuenow')).toBe('33');
    within(dialog).getByText('전체 진행 상황');
    expect(within(dialog).getByText(/일정 안내/).textContent).toBe('일정 안내\n자료 준비');

    fireEvent.click(within(dialog).getByLabelText('단계 2'));
    within(dialog).getByText('67% (2 / 3 완료)');
    await waitFor(() => within(card('상담 주간 준비')).getByText('진행도: 67% (2/3)'));
    expect(argsOf('UpdateTodoChecklist')).toEqual([
      ['a', '[{"text":"단계 1","done":true},{"text":"단계 2","done":true},{"text":"단계 3","done":false}]'],
    ]);
    expect(items[0].checklist).toBe(argsOf('UpdateTodoChecklist')[0][1]);

    fireEvent.click(within(dialog).getAllByRole('button', { name: '닫기' })[0]);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('stores quick ticks in order, so the last list stays stored', async () => {
    const items = fakeTodos([todo('a', { title: '빠른 체크', checklist: steps(false, false, false) })]);
    const pending: Array<() => void> = [];
    backend({
      UpdateTodoChecklist: (_id: unknown, text: unknown) =>
        new Promise<void>((resolve) =>
          pending.push(() => {
            items[0].checklist = text as string;
            resolve();
          }),
        ),
    });
    render(<TodoPage />);
    fireEvent.click(await screen.findByText('빠른 체크'));
    const dialog = screen.getByRole('dialog');
    fireEvent.click(within(dialog).getByLabelText('단계 1'));
    fireEvent.click(within(dialog).getByLabelText('단계 3'));
    within(dialog).getByText('67% (2 / 3 완료)');
    await waitFor(() => expect(pending).toHaveLength(1));
    expect(argsOf('UpdateTodoChecklist')).toHaveLength(1); // the second waits for the first
    await act(async () => pending[0]());
    await waitFor(() => expect(pending).toHaveLength(2));
    await act(async () => pending[1]());
    expect(items[0].checklist).toBe(steps(true, false, true));
  });

  it('keeps a failed tick in the dialog and explains an item without text or steps', async () => {
    fakeTodos([
      todo('a', { title: '실패할 체크', checklist: steps(false) }),
      todo('b', { title: '빈 항목', checklist: '' }),
    ]);
    backend({ UpdateTodoChecklist: new Error('database is locked') });
    render(<TodoPage />);
    fireEvent.click(await screen.findByText('실패할 체크'));
    let dialog = screen.getByRole('dialog');
    within(dialog).getByText('개인 업무');
    const step = within(dialog).getByLabelText('단계 1') as HTMLInputElement;
    fireEvent.click(step);
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith('체크리스트 상태 변경에 실패했습니다.'));
    expect(step.checked).toBe(true);
    expect(within(card('실패할 체크')).queryByText(/진행도: 100%/)).toBeNull();
    fireEvent.keyDown(document, { key: 'Escape' });

    fireEvent.click(screen.getByText('빈 항목'));
    dialog = screen.getByRole('dialog');
    within(dialog).getByText('지식 문서로부터 보고사항이나 해야 할 일이 자동으로 추출되지 않았거나 수동 등록된 업무입니다.');
    within(dialog).getByText('지정된 세부 할 일이 없습니다.');
    expect(within(dialog).queryByText('전체 진행 상황')).toBeNull();
  });
});

describe('todo page deleting', () => {
  it('deletes the selection after consent', async () => {
    const items = fakeTodos([todo('a', { title: '하나' }), todo('b', { title: '둘' }), todo('c', { title: '셋' })]);
    const confirm = vi.spyOn(window, 'confirm').mockReturnValueOnce(false).mockReturnValueOnce(true);
    render(<TodoPage />);
    await screen.findByText('하나');
    expect((screen.getByRole('button', { name: '선택 삭제' }) as HTMLButtonElement).disabled).toBe(true);

    fireEvent.click(within(card('하나')).getByLabelText('선택'));
    fireEvent.click(within(card('셋')).getByLabelText('선택'));
    screen.getByText('2개 선택됨');
    expect(card('하나').className).toContain('selected');
    expect((screen.getByLabelText('전체 선택') as HTMLInputElement).checked).toBe(false);

    fireEvent.click(screen.getByRole('button', { name: '선택 삭제' }));
    expect(confirm).toHaveBeenLastCalledWith('선택한 2개 항목을 삭제할까요?');
    expect(argsOf('DeleteTodoItems')).toEqual([]);
    fireEvent.click(screen.getByRole('button', { name: '선택 삭제' }));
    await waitFor(() => expect(toast.success).toHaveBeenCalledWith('2개 항목을 삭제했습니다.'));
    expect(argsOf('DeleteTodoItems')).toEqual([[['a', 'c']]]);
    await waitFor(() => expect(screen.queryByText('하나')).toBeNull());
    expect(items.map((i) => i.id)).toEqual(['b']);
    expect(screen.queryByText(/개 선택됨/)).toBeNull();

    const all = screen.getByLabelText('전체 선택') as HTMLInputElement;
    fireEvent.click(all);
    expect(all.checked).toBe(true);
    screen.getByText('1개 선택됨');
    fireEvent.click(all);
    expect(screen.queryByText(/개 선택됨/)).toBeNull();
  });

  it('drops from the selection what a reload no longer lists', async () => {
    fakeTodos([todo('a', { title: '하나' }), todo('b', { title: '둘' })]);
    render(<TodoPage />);
    fireEvent.click(within(card(await found('하나'))).getByLabelText('선택'));
    fireEvent.click(within(card('둘')).getByLabelText('선택'));
    fireEvent.click(within(card('하나')).getByLabelText('완료 표시'));
    await waitFor(() => expect(screen.queryByText('하나')).toBeNull());
    screen.getByText('1개 선택됨');
  });

  it('removes every completed item, school ones too, while only personal ones are shown', async () => {
    const items = fakeTodos([
      todo('p1', { title: '개인 진행' }),
      todo('p2', { title: '개인 완료', is_completed: true }),
      todo('s1', { title: '학교 완료', scope: 'school', is_completed: true }),
      todo('s2', { title: '학교 진행', scope: 'school' }),
    ]);
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(true);
    render(<TodoPage />);
    await screen.findByText('개인 진행');
    select('업무 범위 보기', 'personal');
    await waitFor(() => expect(screen.queryByText('학교 진행')).toBeNull());

    fireEvent.click(screen.getByRole('button', { name: '완료 항목 전체 삭제' }));
    await waitFor(() => expect(toast.success).toHaveBeenCalledWith('2개 항목을 삭제했습니다.'));
    expect(confirm).toHaveBeenCalledWith('완료된 2개 항목을 모두 삭제할까요?');
    expect(argsOf('DeleteTodoItems')).toEqual([[['p2', 's1']]]);
    expect(items.map((i) => i.id)).toEqual(['p1', 's2']);

    fireEvent.click(screen.getByRole('button', { name: '완료 항목 전체 삭제' }));
    await waitFor(() => expect(toast.info).toHaveBeenCalledWith('완료된 항목이 없습니다.'));
    expect(argsOf('DeleteTodoItems')).toHaveLength(1);
  });

  it.each([
    ['the read of completed items', { GetTodos: (_s: unknown, status: unknown) => (status === 'completed' ? new Error('x') : [todo('a', { title: '하나' })]) }, '완료 항목을 불러오지 못했습니다.', '완료 항목 전체 삭제'],
    ['the delete', { DeleteTodoItems: new Error('database is locked') }, '삭제에 실패했습니다.', '선택 삭제'],
  ])('reports a failure of %s and keeps the items', async (_label, failing, message, button) => {
    fakeTodos([todo('a', { title: '하나', is_completed: true })]);
    backend(failing);
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    render(<TodoPage />);
    select('진행 상태 보기', 'all');
    fireEvent.click(within(card(await found('하나'))).getByLabelText('선택'));
    fireEvent.click(screen.getByRole('button', { name: button }));
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith(message));
    screen.getByText('하나');
    expect((screen.getByRole('button', { name: '완료 항목 전체 삭제' }) as HTMLButtonElement).disabled).toBe(false);
  });
});
