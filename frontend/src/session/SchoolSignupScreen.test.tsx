import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { Toaster, toast } from 'sonner';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SchoolLoginScreen } from './SchoolLoginScreen';
import { argsOf, backend, resetBackend } from '../testing/recordingBackend';
import type { Fakes } from '../testing/recordingBackend';


const schools = [
  { name: '케스트로완초등학교', code: 'kestrowan_test', address: '서울특별시 마포구 케스로 12 (테스트 학교)', region: '서울' },
  { name: '케스트중학교', code: '7010001', address: '부산광역시 해운대구', region: '부산' },
];

const registered = {
  success: true,
  token: 't',
  user_id: 'u-9',
  user_name: '박교사',
  user_role: 'derezor',
  school_name: '케스트로완초등학교',
  department: '1학년부',
  task_name: '',
  position: '담임',
  class_phone: '',
  grade: 3,
  class_num: 2,
};

function type(label: string, value: string) {
  fireEvent.change(screen.getByLabelText(label), { target: { value } });
}

async function openSignup(profile: object = {}, ops: Fakes = {}) {
  backend({ SetAPIBase: undefined, GetRememberedPassword: '', GetPersonalProfile: profile, SearchSchool: schools, ...ops });
  const onSignedIn = vi.fn();
  render(
    <>
      <Toaster />
      <SchoolLoginScreen onSignedIn={onSignedIn} />
    </>,
  );
  await waitFor(() => expect(argsOf('GetPersonalProfile')).toHaveLength(1));
  fireEvent.click(screen.getByRole('button', { name: '회원 가입' }));
  await screen.findByText('새로운 계정 만들기');
  return onSignedIn;
}

async function chooseSchool() {
  type('소속 학교', '케스');
  fireEvent.click(screen.getByRole('button', { name: '검색' }));
  fireEvent.click(await screen.findByRole('option', { name: /케스트로완초등학교/ }));
  await screen.findByText('학교 코드: kestrowan_test');
}

function fillRest(fields: Partial<Record<string, string>> = {}) {
  const values = { 이름: '박교사', 이메일: ' Park@School.KR ', 비밀번호: 'pw-secret-1', '비밀번호 확인': 'pw-secret-1', ...fields };
  for (const [label, value] of Object.entries(values)) type(label, value ?? '');
}

// Toasts stay in sonner's store across tests, so the calls are checked rather than the screen.
function watchToasts() {
  return { warning: vi.spyOn(toast, 'warning'), error: vi.spyOn(toast, 'error') };
}

const submit = () => fireEvent.click(screen.getByRole('button', { name: '회원 가입' }));

beforeEach(() => {
  resetBackend();
  localStorage.clear();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('sign-up', () => {
  it('shows its fields in order in the wide card', async () => {
    await openSignup();
    const labels = [...document.querySelectorAll('.login-card .form-label')].map((l) => l.textContent?.trim());
    expect(labels).toEqual([
      '서버 접속 주소 (IP)',
      '소속 학교',
      '이름',
      '교직 구분 *',
      '이메일',
      '소속 (선택)',
      '담당 업무 (선택)',
      '교실(내선) 전화번호 (선택)',
      '휴대전화 또는 연락처 (선택)',
      '비밀번호',
      '비밀번호 확인',
    ]);
    expect(document.querySelector('.login-card')!.classList.contains('school-signup-card')).toBe(true);
  });

  it.each([
    { label: 'no school', school: false, position: '담임', fields: {}, warning: '모든 항목을 입력해주세요 (학교 포함)' },
    { label: 'no name', school: true, position: '담임', fields: { 이름: '  ' }, warning: '모든 항목을 입력해주세요 (학교 포함)' },
    { label: 'no confirmation', school: true, position: '', fields: { '비밀번호 확인': '' }, warning: '모든 항목을 입력해주세요 (학교 포함)' },
    { label: 'no position, all else filled', school: true, position: '', fields: {}, warning: '교직 구분(교장/교감/담임/전담)을 선택해주세요' },
    { label: 'a bad address', school: true, position: '교감', fields: { 이메일: 'park@school' }, warning: '이메일 형식이 올바르지 않습니다' },
    { label: 'a bad address before a short password', school: true, position: '교감', fields: { 이메일: 'park school@x.kr', 비밀번호: 'short', '비밀번호 확인': 'other' }, warning: '이메일 형식이 올바르지 않습니다' },
    { label: 'a short password', school: true, position: '전담', fields: { 비밀번호: 'short12', '비밀번호 확인': 'short12' }, warning: '비밀번호는 8자 이상이어야 합니다' },
    { label: 'a different confirmation', school: true, position: '교장', fields: { '비밀번호 확인': 'pw-secret-2' }, warning: '비밀번호가 일치하지 않습니다' },
  ])('stops with the warning for $label', async ({ school, position, fields, warning }) => {
    const toasts = watchToasts();
    await openSignup();
    if (school) await chooseSchool();
    fillRest(fields);
    if (position) fireEvent.click(screen.getByRole('button', { name: position }));
    submit();
    await waitFor(() => expect(toasts.warning).toHaveBeenCalledWith(warning));
    expect(toasts.warning).toHaveBeenCalledTimes(1);
    expect(argsOf('RegisterWithEmail')).toEqual([]);
  });

  it('registers with every field in order, grade and class from the personal profile', async () => {
    const onSignedIn = await openSignup(
      { name: '박교사', email: 'park@home.kr', department: '1학년부', grade: 3, class_num: 2 },
      { RegisterWithEmail: registered },
    );
    // the profile filled the form before the switch; the class stays with it
    expect((screen.getByLabelText('이름') as HTMLInputElement).value).toBe('박교사');
    await chooseSchool();
    fillRest({ 이메일: ' Park@School.KR ' });
    type('소속 (선택)', '1학년부');
    type('교실(내선) 전화번호 (선택)', '021234567');
    type('휴대전화 또는 연락처 (선택)', '01098765432');
    fireEvent.click(screen.getByRole('button', { name: '담임' }));
    expect(screen.getByRole('button', { name: '담임' }).getAttribute('aria-pressed')).toBe('true');
    submit();
    await waitFor(() => expect(onSignedIn).toHaveBeenCalled());
    expect(argsOf('RegisterWithEmail')).toEqual([
      [
        'kestrowan_test',
        '케스트로완초등학교',
        '박교사',
        'park@school.kr',
        '010-9876-5432',
        'pw-secret-1',
        'derezor',
        '02-123-4567',
        '1학년부',
        '',
        '담임',
        3,
        2,
      ],
    ]);
    expect(onSignedIn).toHaveBeenCalledWith({
      id: 'u-9',
      name: '박교사',
      role: 'derezor',
      school: '케스트로완초등학교',
      department: '1학년부',
      grade: 3,
      classNum: 2,
      taskName: '',
      position: '담임',
      classPhone: '',
    });
  });

  it('sends grade and class as 0 without a profile, and marks a sign-up kept for later as offline', async () => {
    const onSignedIn = await openSignup(new Error('no profile'), {
      RegisterWithEmail: { ...registered, is_offline: true, grade: 0, class_num: 0 },
    });
    await chooseSchool();
    fillRest();
    fireEvent.click(screen.getByRole('button', { name: '전담' }));
    submit();
    await waitFor(() => expect(onSignedIn).toHaveBeenCalled());
    expect(argsOf('RegisterWithEmail')[0].slice(11)).toEqual([0, 0]);
    expect(onSignedIn.mock.calls[0][0].isOffline).toBe(true);
  });

  it.each([
    { answer: { success: false, error: '이미 가입된 이메일입니다' }, shown: '이미 가입된 이메일입니다' },
    { answer: { success: false }, shown: '회원가입에 실패했습니다' },
    { answer: new Error('x'), shown: '회원가입에 실패했습니다' },
  ])('shows "$shown" for a failed sign-up', async ({ answer, shown }) => {
    const toasts = watchToasts();
    const onSignedIn = await openSignup({}, { RegisterWithEmail: answer });
    await chooseSchool();
    fillRest();
    fireEvent.click(screen.getByRole('button', { name: '교장' }));
    submit();
    await waitFor(() => expect(toasts.error).toHaveBeenCalledWith(shown));
    expect(onSignedIn).not.toHaveBeenCalled();
  });

  it('switching forms empties what was typed', async () => {
    await openSignup();
    await chooseSchool();
    fillRest();
    type('휴대전화 또는 연락처 (선택)', '01011112222');
    type('소속 (선택)', '과학과');
    fireEvent.click(screen.getByRole('button', { name: '로그인하기' }));
    expect((screen.getByLabelText('이메일 또는 전화번호') as HTMLInputElement).value).toBe('');
    expect((screen.getByLabelText('비밀번호') as HTMLInputElement).value).toBe('');
    fireEvent.click(screen.getByRole('button', { name: '회원 가입' }));
    expect(screen.queryByText('학교 코드: kestrowan_test')).toBeNull();
    expect((screen.getByLabelText('이메일') as HTMLInputElement).value).toBe('');
    expect((screen.getByLabelText('소속 (선택)') as HTMLInputElement).value).toBe('');
    expect((screen.getByLabelText('휴대전화 또는 연락처 (선택)') as HTMLInputElement).value).toBe('');
  });
});

describe('school search', () => {
  it('searches after a pause from two characters on, and lists name, region and address', async () => {
    await openSignup();
    vi.useFakeTimers();
    type('소속 학교', '케');
    await act(async () => vi.advanceTimersByTime(1000));
    expect(argsOf('SearchSchool')).toEqual([]);
    type('소속 학교', ' 케스');
    await act(async () => vi.advanceTimersByTime(299));
    type('소속 학교', ' 케스트 ');
    await act(async () => vi.advanceTimersByTime(300));
    expect(argsOf('SearchSchool')).toEqual([['케스트']]);
    const list = screen.getByRole('listbox', { name: '학교 검색 결과' });
    expect(within(list).getAllByRole('option')).toHaveLength(2);
    within(list).getByText('부산 | 부산광역시 해운대구');
    type('소속 학교', '케');
    await act(async () => vi.advanceTimersByTime(300));
    expect(screen.queryByRole('listbox')).toBeNull();
  });

  it('searches at once with Enter, warns when nothing is found, and lets the choice be changed', async () => {
    const toasts = watchToasts();
    await openSignup({}, { SearchSchool: [] });
    type('소속 학교', '없는학교 ');
    fireEvent.keyDown(screen.getByLabelText('소속 학교'), { key: 'Enter' });
    await waitFor(() => expect(toasts.warning).toHaveBeenCalledWith('검색된 학교가 없습니다'));
    expect(argsOf('SearchSchool')).toEqual([['없는학교 ']]);
    expect(argsOf('RegisterWithEmail')).toEqual([]);

    backend({ SearchSchool: new Error('NEIS API 연결 실패: timeout') });
    fireEvent.click(screen.getByRole('button', { name: '검색' }));
    await waitFor(() => expect(toasts.error).toHaveBeenCalledWith('학교 검색 중 오류가 발생했습니다'));

    backend({ SearchSchool: schools });
    await chooseSchool();
    expect(document.getElementById('school-signup-query')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: '변경' }));
    expect((screen.getByLabelText('소속 학교') as HTMLInputElement).value).toBe('');
  });
});
