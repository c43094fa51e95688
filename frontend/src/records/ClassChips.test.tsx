import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { toasts } from '../testing/toastRecorder';

const fake = vi.hoisted(() => ({
  App: {} as Record<string, (...args: any[]) => Promise<any>>,
}));

vi.mock('../bridge', async () => ({ ...(await import('../testing/fakeBridge')).over(fake.App), EventsOn: () => () => {} }));
vi.mock('sonner', async () => (await import('../testing/toastRecorder')).sonnerModule);

import { ClassChips, kClassesChangedEvent } from './ClassChips';

interface Row {
  id: string;
  grade: number;
  class_num: number;
  role: string;
  school_year: number;
  label: string;
}

// A registry kept the way the back end keeps it: upsert by grade and class, sorted listing.
function fakeRegistry(initial: Row[] = []) {
  let rows = [...initial];
  fake.App.GetDerezorClasses = vi.fn(async () =>
    JSON.stringify([...rows].sort((a, b) => b.school_year - a.school_year || a.grade - b.grade || a.class_num - b.class_num)),
  );
  fake.App.InsertDerezorClass = vi.fn(async (json: string) => {
    const c = JSON.parse(json);
    const row = { id: `${c.school_year}_${c.grade}_${c.class_num}`, grade: c.grade, class_num: c.class_num, role: c.role === 'subject' ? 'subject' : 'homeroom', school_year: c.school_year, label: '' };
    rows = rows.filter((r) => r.id !== row.id).concat(row);
  });
  fake.App.DeleteDerezorClass = vi.fn(async (id: string) => {
    rows = rows.filter((r) => r.id !== id);
  });
  return { set: (next: Row[]) => (rows = next) };
}

const row = (grade: number, class_num: number, role = 'homeroom'): Row => ({
  id: `0_${grade}_${class_num}`,
  grade,
  class_num,
  role,
  school_year: 0,
  label: '',
});

function chipTexts(): string[] {
  return Array.from(document.querySelectorAll('.class-chip')).map((el) => el.querySelector('button')!.textContent ?? '');
}

beforeEach(() => {
  for (const key of Object.keys(fake.App)) delete fake.App[key];
  toasts.length = 0;
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('ClassChips', () => {
  it('shows the registry in its order with roles and highlights the selected class', async () => {
    fakeRegistry([row(3, 2, 'subject'), row(1, 4)]);
    const onSelect = vi.fn();
    render(<ClassChips selectedGrade={3} selectedClass={2} onSelect={onSelect} />);

    await waitFor(() => expect(chipTexts()).toEqual(['1학년 4반 · 담임', '3학년 2반 · 전담']));
    screen.getByText('내 학급');
    const selected = Array.from(document.querySelectorAll('.class-chip')).map((el) => el.getAttribute('data-selected'));
    expect(selected).toEqual(['false', 'true']);
    fireEvent.click(screen.getByText('1학년 4반 · 담임'));
    expect(onSelect).toHaveBeenCalledWith(1, 4);
  });

  it('says so when no class is registered, and reloads on the window event', async () => {
    const registry = fakeRegistry();
    render(<ClassChips selectedGrade={0} selectedClass={0} onSelect={() => {}} />);
    await screen.findByText('등록된 학급이 없습니다. 맡는 반을 추가하세요(담임/전담 다중반 가능).');

    registry.set([row(2, 1)]);
    act(() => {
      window.dispatchEvent(new Event(kClassesChangedEvent));
    });
    await waitFor(() => expect(chipTexts()).toEqual(['2학년 1반 · 담임']));
  });

  it('adds a class from the inline form and selects it', async () => {
    fakeRegistry();
    const onSelect = vi.fn();
    render(<ClassChips selectedGrade={0} selectedClass={0} onSelect={onSelect} />);
    fireEvent.click(await screen.findByText('반 추가'));

    const gradeSelect = screen.getByLabelText('학년') as HTMLSelectElement;
    expect(Array.from(gradeSelect.options).map((o) => o.text)).toEqual(['학년', '1', '2', '3', '4', '5', '6']);
    const classSelect = screen.getByLabelText('반') as HTMLSelectElement;
    expect(classSelect.options).toHaveLength(13);
    const roleSelect = screen.getByLabelText('역할') as HTMLSelectElement;
    expect(Array.from(roleSelect.options).map((o) => o.text)).toEqual(['담임', '전담']);
    expect(roleSelect.value).toBe('homeroom');

    fireEvent.change(gradeSelect, { target: { value: '4' } });
    fireEvent.click(screen.getByText('추가'));
    expect(toasts).toEqual([['error', '학년과 반을 선택해 주세요.']]);
    expect(fake.App.InsertDerezorClass).not.toHaveBeenCalled();

    fireEvent.change(classSelect, { target: { value: '11' } });
    fireEvent.change(roleSelect, { target: { value: 'subject' } });
    fireEvent.click(screen.getByText('추가'));

    await waitFor(() => expect(toasts).toContainEqual(['success', '4학년 11반(전담) 등록됨']));
    expect(fake.App.InsertDerezorClass).toHaveBeenCalledWith(JSON.stringify({ grade: 4, class_num: 11, role: 'subject', school_year: 0 }));
    expect(onSelect).toHaveBeenCalledWith(4, 11);
    expect(chipTexts()).toEqual(['4학년 11반 · 전담']);
    expect(screen.queryByText('취소')).toBeNull();
    fireEvent.click(screen.getByText('반 추가'));
    expect((screen.getByLabelText('학년') as HTMLSelectElement).value).toBe('');
  });

  it("draws the add form with the program's own buttons and fields", async () => {
    fakeRegistry();
    render(<ClassChips selectedGrade={0} selectedClass={0} onSelect={vi.fn()} />);
    const open = (await screen.findByText('반 추가')).closest('button')!;
    expect(open.classList.contains('btn-secondary')).toBe(true);
    fireEvent.click(open);
    for (const label of ['학년', '반', '역할']) expect(screen.getByLabelText(label).classList.contains('ui-field')).toBe(true);
    expect(screen.getByText('추가').classList.contains('btn-primary')).toBe(true);
    expect(screen.getByText('취소').classList.contains('btn-secondary')).toBe(true);
  });

  it('removes a class after the confirmation', async () => {
    fakeRegistry([row(3, 2)]);
    const confirm = vi.spyOn(window, 'confirm').mockReturnValueOnce(false).mockReturnValueOnce(true);
    render(<ClassChips selectedGrade={3} selectedClass={2} onSelect={() => {}} />);
    const remove = await screen.findByTitle('목록에서 제거');

    fireEvent.click(remove);
    expect(confirm).toHaveBeenLastCalledWith('3학년 2반을 내 학급 목록에서 제거할까요?\n(학생 데이터는 삭제되지 않습니다.)');
    expect(fake.App.DeleteDerezorClass).not.toHaveBeenCalled();

    fireEvent.click(remove);
    await waitFor(() => expect(toasts).toEqual([['success', '학급이 목록에서 제거되었습니다.']]));
    expect(fake.App.DeleteDerezorClass).toHaveBeenCalledWith('0_3_2');
    expect(chipTexts()).toEqual([]);
  });

  it.each([
    ['the failure text', 'local DB uninitialized', 'local DB uninitialized'],
    ['the fixed text for an empty failure', '', '학급 등록에 실패했습니다.'],
  ])('shows %s when adding fails', async (_label, failure, shown) => {
    fakeRegistry();
    fake.App.InsertDerezorClass = vi.fn(() => Promise.reject(failure));
    render(<ClassChips selectedGrade={0} selectedClass={0} onSelect={() => {}} />);
    fireEvent.click(await screen.findByText('반 추가'));
    fireEvent.change(screen.getByLabelText('학년'), { target: { value: '1' } });
    fireEvent.change(screen.getByLabelText('반'), { target: { value: '1' } });
    fireEvent.click(screen.getByText('추가'));
    await waitFor(() => expect(toasts).toEqual([['error', shown]]));
    screen.getByText('취소');  // the form stays open
  });

  it('shows the fixed text when removing fails without one, and logs a failed listing only', async () => {
    fakeRegistry([row(1, 1)]);
    fake.App.DeleteDerezorClass = vi.fn(() => Promise.reject(''));
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    render(<ClassChips selectedGrade={0} selectedClass={0} onSelect={() => {}} />);
    fireEvent.click(await screen.findByTitle('목록에서 제거'));
    await waitFor(() => expect(toasts).toEqual([['error', '제거에 실패했습니다.']]));

    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    fake.App.GetDerezorClasses = vi.fn(() => Promise.reject('local DB uninitialized'));
    act(() => {
      window.dispatchEvent(new Event(kClassesChangedEvent));
    });
    await waitFor(() => expect(logged).toHaveBeenCalled());
    expect(toasts).toHaveLength(1);
    expect(chipTexts()).toEqual(['1학년 1반 · 담임']);
  });

  it('names a missing back-end operation', async () => {
    fakeRegistry([row(1, 1)]);
    delete fake.App.DeleteDerezorClass;
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    render(<ClassChips selectedGrade={0} selectedClass={0} onSelect={() => {}} />);
    fireEvent.click(await screen.findByTitle('목록에서 제거'));
    expect(toasts).toEqual([['error', '백엔드 함수를 찾을 수 없습니다.']]);
  });
});
