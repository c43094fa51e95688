import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fetchRouter, type Route } from '../testing/fetchRouter';
import { backend, resetBackend } from '../testing/recordingBackend';
import { toastTexts, toasts } from '../testing/toastRecorder';
import { FacilityReservationPage } from './FacilityReservationPage';

vi.mock('sonner', async () => (await import('../testing/toastRecorder')).sonnerModule);

const kBase = '/api/plugins/resourcemgmt';
const lab = { id: 'f1', name: '제1컴퓨터실', location: '본관 3층', description: '노트북 30대', base_timetable: JSON.stringify({ 목: { 8: '동아리' }, 월: { 1: '1-2' } }) };
const pendingOne = { id: 'r9', facility_id: 'f1', date: '2026-03-05', period: 2, purpose: '3학년 2반 정보 수업', status: 'pending' };

function school(routes: Record<string, Route> = {}, pending = [pendingOne]) {
  return fetchRouter({
    [`GET ${kBase}/facilities`]: () => [200, [lab]],
    [`GET ${kBase}/reservations`]: () => [200, [pendingOne, { id: 'r1', facility_id: 'f1', date: '2026-03-04', period: 10, purpose: '수업', status: 'confirmed' }]],
    [`GET ${kBase}/reservations/pending`]: () => [200, pending],
    ...routes,
  });
}

beforeEach(() => {
  resetBackend();
  backend({ GetToken: '' });
  toasts.length = 0;
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe('facility reservations', () => {
  it('reserves from the local date with the periods the timetable reaches; "pending" shows the message box', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-03-05T08:00:00+09:00'));
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
    const router = school({ [`POST ${kBase}/reservations`]: () => [201, { status: 'pending' }] });
    render(<FacilityReservationPage />);
    await screen.findByText('보유 시설 현황 (1)');
    fireEvent.click(screen.getByRole('button', { name: '예약 및 사용 협조 받기' }));
    expect(screen.getByLabelText('작업 일자')).toHaveProperty('value', '2026-03-05');
    fireEvent.click(screen.getByRole('button', { name: '예약 요청' }));
    expect(toastTexts()).toEqual(['필수 데이터를 모두 입력해주세요.']);
    await act(async () => {}); // the refused press has ended

    fireEvent.change(screen.getByLabelText('시설 선택'), { target: { value: 'f1' } });
    const periods = within(screen.getByLabelText('예약 시간 (교시)')).getAllByRole('option').map((o) => o.textContent);
    expect(periods).toEqual(['1교시', '2교시', '3교시', '4교시', '5교시', '6교시', '7교시', '8교시']);
    fireEvent.change(screen.getByLabelText('예약 시간 (교시)'), { target: { value: '8' } });
    fireEvent.change(screen.getByLabelText('사용 목적'), { target: { value: ' 동아리 ' } });
    fireEvent.click(screen.getByRole('button', { name: '예약 요청' }));
    await waitFor(() => expect(alert).toHaveBeenCalledTimes(1));
    expect(alert.mock.calls[0][0]).toBe(
      '해당 시간에 정해진 기존 일정이 있습니다.\n\n해당 학급(담당 교사)에게 시설 사용 협조 요청을 발송했으며, 승인을 받아야 예약이 최종 확정됩니다.',
    );
    expect(toastTexts()).not.toContain('예약이 바로 확정되었습니다.');
    expect(router.sent('POST', `${kBase}/reservations`)[0].body).toEqual({ facility_id: 'f1', date: '2026-03-05', period: 8, purpose: ' 동아리 ' });
    expect(screen.queryByRole('dialog')).toBeNull();
    await waitFor(() => expect(router.sent('GET', `${kBase}/reservations/pending`)).toHaveLength(2));
  });

  it('sends the period the select shows after the facility changes to one with fewer periods', async () => {
    const music = { id: 'f2', name: '음악실', location: '별관', base_timetable: '{}' };
    const router = fetchRouter({
      [`GET ${kBase}/facilities`]: () => [200, [lab, music]],
      [`GET ${kBase}/reservations`]: () => [200, []],
      [`GET ${kBase}/reservations/pending`]: () => [200, []],
      [`POST ${kBase}/reservations`]: () => [201, { status: 'confirmed' }],
    });
    render(<FacilityReservationPage />);
    await screen.findByText('보유 시설 현황 (2)');
    fireEvent.click(screen.getByRole('button', { name: '예약 및 사용 협조 받기' }));
    fireEvent.change(screen.getByLabelText('시설 선택'), { target: { value: 'f1' } });
    fireEvent.change(screen.getByLabelText('예약 시간 (교시)'), { target: { value: '8' } });
    fireEvent.change(screen.getByLabelText('시설 선택'), { target: { value: 'f2' } });
    const select = screen.getByLabelText('예약 시간 (교시)') as HTMLSelectElement;
    expect(select.options).toHaveLength(6);
    expect(select.value).toBe('1');
    fireEvent.change(screen.getByLabelText('사용 목적'), { target: { value: '합창 연습' } });
    fireEvent.click(screen.getByRole('button', { name: '예약 요청' }));
    await waitFor(() => expect(router.sent('POST', `${kBase}/reservations`)).toHaveLength(1));
    expect(router.sent('POST', `${kBase}/reservations`)[0].body).toMatchObject({ facility_id: 'f2', period: 1 });
  });

  it('shows a facility whose stored cells are not text, counting and drawing them as free', async () => {
    // As another client may write it: numbers and objects where texts belong.
    const odd = { id: 'f3', name: '과학실', location: '', base_timetable: JSON.stringify({ 수: { 1: 12, 2: { x: 1 }, 3: '2-1' }, 목: 7 }) };
    school({ [`GET ${kBase}/facilities`]: () => [200, [odd]] });
    render(<FacilityReservationPage />);
    await screen.findByText('기본 1건 배정');
    fireEvent.click(screen.getByRole('button', { name: /과학실/ }));
    const view = screen.getByRole('dialog', { name: '과학실 기본 시간표' });
    const grid = within(view).getByRole('table');
    within(grid).getByText('2-1');
    expect(within(grid).queryByText('12')).toBeNull();
    fireEvent.click(within(view).getAllByRole('button', { name: '닫기' }).at(-1)!);
    fireEvent.click(screen.getByRole('button', { name: '수정' }));
    expect(screen.getByLabelText('수 1교시')).toHaveProperty('value', '');
    expect(screen.getByLabelText('수 3교시')).toHaveProperty('value', '2-1');
  });

  it.each([
    ['a confirmed reply toasts', () => [201, { status: 'confirmed' }], '예약이 바로 확정되었습니다.', false],
    ['a refusal shows its error', () => [409, { error: '이미 예약됨' }], '이미 예약됨', true],
    ['a refusal without error', () => [409, {}], '예약 실패 (시간표 충돌 및 특정 불가)', true],
    ['a reply that is not JSON', () => [200, undefined], '통신 오류로 예약을 실패했습니다.', true],
  ])('%s', async (_, reply, message, stays) => {
    school({ [`POST ${kBase}/reservations`]: reply as unknown as Route });
    render(<FacilityReservationPage />);
    await screen.findByText('보유 시설 현황 (1)');
    fireEvent.click(screen.getByRole('button', { name: '예약 및 사용 협조 받기' }));
    fireEvent.change(screen.getByLabelText('시설 선택'), { target: { value: 'f1' } });
    fireEvent.change(screen.getByLabelText('사용 목적'), { target: { value: '수업' } });
    fireEvent.click(screen.getByRole('button', { name: '예약 요청' }));
    await waitFor(() => expect(toastTexts()).toContain(message));
    expect(screen.queryByRole('dialog') !== null).toBe(stays);
  });

  it('adds a facility with the typed classes normalised; rows taken away are still sent', async () => {
    const router = school({ [`POST ${kBase}/facilities`]: () => [201, {}] }, []);
    render(<FacilityReservationPage />);
    fireEvent.click(await screen.findByRole('button', { name: '시설 등록' }));
    fireEvent.click(screen.getByRole('button', { name: '등록하기' }));
    expect(toastTexts()).toEqual(['시설 이름을 입력해주세요.']);
    await act(async () => {}); // the refused press has ended
    fireEvent.change(screen.getByLabelText('시설 이름'), { target: { value: '과학실' } });
    const cell = screen.getByLabelText('월 1교시') as HTMLInputElement;
    const seen: string[] = [];
    for (const key of '102') {
      fireEvent.change(cell, { target: { value: cell.value + key } });
      seen.push(cell.value);
    }
    expect(seen).toEqual(['1', '1-0', '1-02']);
    fireEvent.change(screen.getByLabelText('화 5교시'), { target: { value: '12' } });
    fireEvent.click(screen.getByRole('button', { name: '- 삭제' }));
    fireEvent.click(screen.getByRole('button', { name: '- 삭제' }));
    expect(screen.queryByLabelText('화 5교시')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: '등록하기' }));
    await waitFor(() => expect(toastTexts()).toContain('시설이 등록되었습니다.'));
    const body = router.sent('POST', `${kBase}/facilities`)[0].body as Record<string, string>;
    expect(body).toMatchObject({ name: '과학실', location: '', description: '' });
    expect(JSON.parse(body.base_timetable)).toEqual({ 월: { 1: '1-02' }, 화: { 5: '1-2' } });
  });

  it('edits a facility in as many rows as its timetable has, keeping its description', async () => {
    const router = school({ [`PUT ${kBase}/facilities/f1`]: () => [200, {}] });
    render(<FacilityReservationPage />);
    fireEvent.click(await screen.findByRole('button', { name: '수정' }));
    expect(screen.getByLabelText('목 8교시')).toHaveProperty('value', '동아리');
    fireEvent.click(screen.getByRole('button', { name: '수정 완료' }));
    await waitFor(() => expect(toastTexts()).toContain('시설이 수정되었습니다.'));
    expect(router.sent('PUT', `${kBase}/facilities/f1`)[0].body).toMatchObject({ name: '제1컴퓨터실', description: '노트북 30대' });
  });

  it('a timetable key beyond the school day is neither a row nor a period, and an edit sends it back', async () => {
    const far = { ...lab, base_timetable: JSON.stringify({ 월: { 1: '1-1', 100000: '행사' } }) };
    const router = school({ [`GET ${kBase}/facilities`]: () => [200, [far]], [`PUT ${kBase}/facilities/f1`]: () => [200, {}] });
    render(<FacilityReservationPage />);
    fireEvent.click(await screen.findByRole('button', { name: '예약 및 사용 협조 받기' }));
    fireEvent.change(screen.getByLabelText('시설 선택'), { target: { value: 'f1' } });
    const periods = within(screen.getByLabelText('예약 시간 (교시)')).getAllByRole('option').map((o) => o.textContent);
    expect(periods).toEqual(['1교시', '2교시', '3교시', '4교시', '5교시', '6교시']);
    fireEvent.click(screen.getByRole('button', { name: '취소' }));

    fireEvent.click(screen.getByRole('button', { name: '수정' }));
    expect(screen.getAllByLabelText(/^월 \d+교시$/)).toHaveLength(6);
    fireEvent.change(screen.getByLabelText('월 2교시'), { target: { value: '과학' } });
    const add = screen.getByRole('button', { name: '+ 교시 추가' });
    for (let i = 0; i < 12; i += 1) fireEvent.click(add);
    expect(screen.getAllByLabelText(/^월 \d+교시$/)).toHaveLength(15);
    expect(add).toHaveProperty('disabled', true);
    fireEvent.click(screen.getByRole('button', { name: '수정 완료' }));
    await waitFor(() => expect(toastTexts()).toContain('시설이 수정되었습니다.'));
    const body = router.sent('PUT', `${kBase}/facilities/f1`)[0].body as Record<string, string>;
    expect(JSON.parse(body.base_timetable)).toEqual({ 월: { 1: '1-1', 2: '과학', 100000: '행사' } });
  });

  it('shows the banner for requests and replies to them, reloading the lists', async () => {
    let answered = false;
    const router = school({
      [`GET ${kBase}/reservations/pending`]: () => [200, answered ? [] : [pendingOne]],
      [`PUT ${kBase}/reservations/r9/reply`]: () => ((answered = true), [200, {}]),
    });
    render(<FacilityReservationPage />);
    fireEvent.click(await screen.findByText('새로운 특별실 예약 협조 요청이 있습니다!'));
    screen.getByText('1건의 예약 요청을 확인하고 승인 여부를 결정해주세요.');
    const dialog = screen.getByRole('dialog', { name: '예약 협조 요청 내역' });
    within(dialog).getByText('요청 시간: 2026-03-05 2교시');
    fireEvent.click(within(dialog).getByRole('button', { name: '요청 승인하기' }));
    await waitFor(() => expect(toastTexts()).toContain('협조 요청을 승인했습니다.'));
    expect(router.sent('PUT', `${kBase}/reservations/r9/reply`)[0].body).toEqual({ reply: 'approve' });
    await within(dialog).findByText('대기 중인 협조 요청이 없습니다.');
  });

  it('sorts the table by schedule from the header', async () => {
    school();
    render(<FacilityReservationPage />);
    await screen.findByText('2026-03-04 10교시');
    const table = screen.getAllByRole('table')[0];
    fireEvent.click(within(table).getByRole('button', { name: /예약 일정/ }));
    const order = () => within(table).getAllByRole('row').slice(1).map((r) => (r as HTMLTableRowElement).cells[1].textContent);
    expect(order()).toEqual(['2026-03-04 10교시', '2026-03-05 2교시']);
    fireEvent.click(within(table).getByRole('button', { name: /예약 일정/ }));
    expect(order()).toEqual(['2026-03-05 2교시', '2026-03-04 10교시']);
  });
});
