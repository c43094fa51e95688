import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { VelmoraUser } from '../editor/editorTypes';
import type { Recurrence } from '../send/recurrence';
import { RecipientPicker } from './RecipientPicker';
import { departmentGroups, tickState, toggleGroup } from './recipientTree';

const users: VelmoraUser[] = [
  { id: 'a', name: '하지원', role: 'derezor', department: '교무부', number: 0 },
  { id: 'b', name: '강민수', role: 'derezor', department: '교무부', number: 12 },
  { id: 'c', name: '이서연', role: 'admin', department: '' },
  { id: 'd', name: '김학생', role: 'student', department: '교무부' },
  { id: 'e', name: '나영희', role: 'derezor', department: '과학부' },
];

afterEach(cleanup);

describe('the recipient tree', () => {
  it('groups teachers and administrators by department in name order, without a department under "미배정"', () => {
    expect(departmentGroups(users).map((g) => [g.name, g.users.map((u) => u.name)])).toEqual([
      ['과학부', ['나영희']],
      ['교무부', ['강민수', '하지원']],
      ['미배정', ['이서연']],
    ]);
  });

  it.each([
    [[], 'none'],
    [['a'], 'some'],
    [['a', 'b'], 'all'],
    [['b', 'a', 'x'], 'all'],
  ])('with %j chosen a department of two is %s', (chosen, state) => {
    expect(tickState(users.slice(0, 2), chosen)).toBe(state);
  });

  it('ticking a group appends its missing users in order; unticking a full group removes only them', () => {
    expect(toggleGroup(users.slice(0, 2), ['e', 'b'])).toEqual(['e', 'b', 'a']);
    expect(toggleGroup(users.slice(0, 2), ['e', 'b', 'a'])).toEqual(['e']);
  });

  function Harness({ onSend = () => {}, list = users, sending = false }: { onSend?: () => void; list?: VelmoraUser[]; sending?: boolean }) {
    const [chosen, setChosen] = useState<(string | number)[]>([]);
    const [recurrence, setRecurrence] = useState<Recurrence>('once');
    return (
      <>
        <RecipientPicker users={list} selectedUsers={chosen} setSelectedUsers={setChosen} recurrenceType={recurrence} setRecurrenceType={setRecurrence} isSending={sending} onClose={() => {}} onSend={onSend} />
        <output data-testid="chosen">{chosen.join(',')}</output>
        <output data-testid="recurrence">{recurrence}</output>
      </>
    );
  }

  it('opens groups on a click, half-ticks a partly chosen group and ticks "교사" for every candidate', () => {
    render(<Harness />);
    expect(screen.queryByText('교무부')).toBeNull();
    fireEvent.click(screen.getByText('교사'));
    fireEvent.click(screen.getByText('교무부'));
    screen.getByText('12번');
    expect(screen.queryByText('0번')).toBeNull();
    fireEvent.click(screen.getByRole('checkbox', { name: /강민수/ }));
    const department = screen.getByLabelText('교무부 전체') as HTMLInputElement;
    const everyone = screen.getByLabelText('교사 전체') as HTMLInputElement;
    expect([department.indeterminate, department.checked, everyone.indeterminate]).toEqual([true, false, true]);
    screen.getByText('1명 선택됨');

    fireEvent.click(everyone);
    expect(screen.getByTestId('chosen').textContent).toBe('b,a,c,e');
    expect([department.indeterminate, department.checked, everyone.checked]).toEqual([false, true, true]);
    fireEvent.click(screen.getByRole('button', { name: '선택해제' }));
    expect(screen.getByTestId('chosen').textContent).toBe('');
    fireEvent.click(screen.getByRole('button', { name: '전체선택' }));
    expect(screen.getByTestId('chosen').textContent).toBe('a,b,c,e');
    fireEvent.click(screen.getByLabelText('매주 월요일'));
    expect(screen.getByTestId('recurrence').textContent).toBe('weekly');
  });

  it('says when there is no user, and disables its buttons while sending', () => {
    const onSend = vi.fn();
    render(<Harness list={[]} sending onSend={onSend} />);
    screen.getByText('사용자 목록이 없습니다.');
    expect(screen.getByRole('button', { name: /발송 중.../ })).toHaveProperty('disabled', true);
    expect(screen.getByRole('button', { name: '취소' })).toHaveProperty('disabled', true);
  });
});
