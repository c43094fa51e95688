import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { Toaster, toast } from 'sonner';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SchoolLoginScreen } from './SchoolLoginScreen';
import { argsOf, backend, calls, resetBackend } from '../testing/recordingBackend';

const names = () => calls.map(([n]) => n);

const loginOk = {
  success: true,
  token: 'tok',
  refresh_token: 'refresh-1',
  user_id: 'u-7',
  user_name: '김교사',
  user_role: 'derezor',
  school_name: '케스트로완초',
  department: '3학년부',
  task_name: '정보부장',
  class_phone: '02-123-4567',
  grade: 3,
  class_num: 2,
};

const baseOps = {
  SetAPIBase: undefined,
  GetRememberedPassword: '',
  GetPersonalProfile: {},
  SaveRememberedPassword: undefined,
};

function show(props: { onBackToModeChoice?: () => void } = {}) {
  const onSignedIn = vi.fn();
  render(
    <>
      <Toaster />
      <SchoolLoginScreen onSignedIn={onSignedIn} {...props} />
    </>,
  );
  return onSignedIn;
}

async function started() {
  await waitFor(() => expect(names()).toContain('GetPersonalProfile'));
}

function type(label: string, value: string) {
  fireEvent.change(screen.getByLabelText(label), { target: { value } });
}

async function signIn(id: string, password: string) {
  type('이메일 또는 전화번호', id);
  type('비밀번호', password);
  fireEvent.click(screen.getByRole('button', { name: '로그인' }));
}

beforeEach(() => {
  resetBackend();
  localStorage.clear();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('sign-in', () => {
  it('signs in, keeps the id and refresh token, and never the password', async () => {
    backend({ ...baseOps, Login: loginOk });
    const onSignedIn = show();
    await started();
    await signIn('  Kim@School.kr ', 'pw-secret-1');
    await waitFor(() => expect(onSignedIn).toHaveBeenCalledTimes(1));

    expect(calls).toEqual([
      ['SetAPIBase', 'http://localhost:5200'],
      ['GetRememberedPassword', 'school'],
      ['GetPersonalProfile'],
      ['SaveRememberedPassword', 'school', ''],
      ['Login', 'Kim@School.kr', 'pw-secret-1'],
    ]);
    expect(onSignedIn).toHaveBeenCalledWith({
      id: 'u-7',
      name: '김교사',
      role: 'derezor',
      school: '케스트로완초',
      department: '3학년부',
      grade: 3,
      classNum: 2,
      taskName: '정보부장',
      classPhone: '02-123-4567',
      isOffline: false,
    });
    expect({ ...localStorage }).toEqual({
      lastLoginIdentifier: 'Kim@School.kr',
      refreshToken: 'refresh-1',
      rememberMe: 'false',
      autoLogin: 'false',
    });
  });

  it('warns for six seconds after an offline sign-in and passes the mark on', async () => {
    backend({ ...baseOps, Login: { ...loginOk, refresh_token: '', is_offline: true } });
    const warning = vi.spyOn(toast, 'warning');
    const onSignedIn = show();
    await started();
    await signIn('01012345678', 'pw-secret-1');
    await waitFor(() => expect(onSignedIn).toHaveBeenCalled());
    expect(warning).toHaveBeenCalledWith('서버와의 연결이 필요해 일부 서비스는 사용할 수 없습니다.', { duration: 6000 });
    expect(onSignedIn.mock.calls[0][0].isOffline).toBe(true);
    expect(argsOf('Login')).toEqual([['010-1234-5678', 'pw-secret-1']]);
    expect(localStorage.getItem('refreshToken')).toBeNull();
  });

  it.each([
    { label: 'the server text', login: { success: false, error: '비밀번호가 일치하지 않습니다' }, shown: '비밀번호가 일치하지 않습니다' },
    { label: 'the fixed text for an empty error', login: { success: false, error: '' }, shown: '로그인에 실패했습니다' },
    { label: 'the fixed text for a null answer', login: null, shown: '로그인에 실패했습니다' },
    { label: 'the connection text for a rejected call', login: new Error('boom'), shown: '서버에 연결할 수 없습니다' },
  ])('a failure shows $label and stays on the form', async ({ login, shown }) => {
    const error = vi.spyOn(toast, 'error');
    backend({ ...baseOps, Login: login });
    const onSignedIn = show();
    await started();
    await signIn('kim@school.kr', 'pw-secret-1');
    await waitFor(() => expect(error).toHaveBeenCalledWith(shown));
    expect(onSignedIn).not.toHaveBeenCalled();
    expect((screen.getByRole('button', { name: '로그인' }) as HTMLButtonElement).disabled).toBe(false);
    expect(localStorage.getItem('lastLoginIdentifier')).toBeNull();
  });

  it('asks for both fields before calling anything', async () => {
    const warning = vi.spyOn(toast, 'warning');
    backend({ ...baseOps, Login: loginOk });
    show();
    await started();
    type('이메일 또는 전화번호', 'kim@school.kr');
    fireEvent.click(screen.getByRole('button', { name: '로그인' }));
    expect(warning).toHaveBeenCalledWith('이메일 또는 전화번호와 비밀번호를 입력해주세요');
    expect(names()).not.toContain('Login');
    expect(names()).not.toContain('SaveRememberedPassword');
  });

  it('formats a phone number in the id field and keeps an address as typed', async () => {
    backend(baseOps);
    show();
    await started();
    const field = screen.getByLabelText('이메일 또는 전화번호') as HTMLInputElement;
    for (const [typed, shown] of [
      ['01012345678', '010-1234-5678'],
      ['0212345678', '02-1234-5678'],
      ['021234567', '02-123-4567'],
      ['010123456789', '010-1234-5678'],
      [' kim@x.kr ', 'kim@x.kr'],
    ]) {
      fireEvent.change(field, { target: { value: typed } });
      expect(field.value).toBe(shown);
    }
  });

  it('an address that begins with digits, typed key by key, reaches the sign-in as typed', async () => {
    backend({ ...baseOps, Login: loginOk });
    show();
    await started();
    const field = screen.getByLabelText('이메일 또는 전화번호') as HTMLInputElement;
    fireEvent.change(field, { target: { value: '' } });
    for (const ch of '2024kim@school.kr') fireEvent.change(field, { target: { value: field.value + ch } });
    expect(field.value).toBe('2024kim@school.kr');
    type('비밀번호', 'pw123456');
    fireEvent.click(screen.getByRole('button', { name: '로그인' }));
    await waitFor(() => expect(argsOf('Login')).toEqual([['2024kim@school.kr', 'pw123456']]));
  });
});

describe('remembered and automatic sign-in', () => {
  it('remember-me stores the id and hands the password to the back end', async () => {
    backend({ ...baseOps, Login: loginOk });
    const onSignedIn = show();
    await started();
    fireEvent.click(screen.getByLabelText('아이디/비밀번호 기억'));
    await signIn('kim@school.kr', 'pw-secret-1');
    await waitFor(() => expect(onSignedIn).toHaveBeenCalled());
    expect(argsOf('SaveRememberedPassword')).toEqual([['school', 'pw-secret-1']]);
    expect(localStorage.getItem('loginPhone')).toBe('kim@school.kr');
    expect(localStorage.getItem('rememberMe')).toBe('true');
    expect(localStorage.getItem('autoLogin')).toBe('false');
    expect(Object.values({ ...localStorage })).not.toContain('pw-secret-1');
  });

  it('a failing SaveRememberedPassword does not stop the sign-in', async () => {
    backend({ ...baseOps, SaveRememberedPassword: new Error('local encryption key not available'), Login: loginOk });
    const onSignedIn = show();
    await started();
    fireEvent.click(screen.getByLabelText('자동 로그인'));
    await signIn('kim@school.kr', 'pw-secret-1');
    await waitFor(() => expect(onSignedIn).toHaveBeenCalled());
  });

  it('remember-me alone fills the form at the next start without signing in', async () => {
    localStorage.setItem('loginPhone', 'kim@school.kr');
    localStorage.setItem('rememberMe', 'true');
    localStorage.setItem('autoLogin', 'false');
    backend({ ...baseOps, GetRememberedPassword: 'pw-secret-1', Login: loginOk });
    show();
    await started();
    await waitFor(() => expect((screen.getByLabelText('비밀번호') as HTMLInputElement).value).toBe('pw-secret-1'));
    expect((screen.getByLabelText('이메일 또는 전화번호') as HTMLInputElement).value).toBe('kim@school.kr');
    expect((screen.getByLabelText('아이디/비밀번호 기억') as HTMLInputElement).checked).toBe(true);
    expect((screen.getByLabelText('자동 로그인') as HTMLInputElement).checked).toBe(false);
    expect(names()).not.toContain('Login');
  });

  it('automatic sign-in alone signs in with the remembered pair', async () => {
    localStorage.setItem('loginPhone', '010-1234-5678');
    localStorage.setItem('autoLogin', 'true');
    backend({ ...baseOps, GetRememberedPassword: 'pw-secret-1', Login: loginOk });
    const onSignedIn = show();
    await waitFor(() => expect(onSignedIn).toHaveBeenCalled());
    expect(argsOf('Login')).toEqual([['010-1234-5678', 'pw-secret-1']]);
    expect(names().indexOf('SetAPIBase')).toBeLessThan(names().indexOf('Login'));
    expect(argsOf('SaveRememberedPassword')).toEqual([]);
  });

  it('a failed automatic sign-in returns to the form with what remember-me filled in', async () => {
    localStorage.setItem('loginPhone', 'kim@school.kr');
    localStorage.setItem('rememberMe', 'true');
    localStorage.setItem('autoLogin', 'true');
    let answer!: (value: unknown) => void;
    backend({ ...baseOps, GetRememberedPassword: 'pw-secret-1', Login: () => new Promise((r) => (answer = r)) });
    show();
    await screen.findByText('자동 로그인 중입니다...');
    expect(screen.queryByLabelText('비밀번호')).toBeNull();
    const error = vi.spyOn(toast, 'error');
    await act(async () => answer({ success: false, error: '계정이 잠겼습니다' }));
    expect(error).toHaveBeenCalledWith('계정이 잠겼습니다');
    expect((screen.getByLabelText('비밀번호') as HTMLInputElement).value).toBe('pw-secret-1');
    expect((screen.getByLabelText('자동 로그인') as HTMLInputElement).checked).toBe(true);
  });

  it('moves a password left in local storage by older versions to the back end', async () => {
    localStorage.setItem('loginPhone', 'kim@school.kr');
    localStorage.setItem('rememberMe', 'true');
    localStorage.setItem('loginPassword', 'old-pw-123');
    localStorage.setItem('offlinePassword', 'x');
    localStorage.setItem('offlinePhone', 'y');
    backend({ ...baseOps, GetRememberedPassword: 'newer', Login: loginOk });
    show();
    await started();
    expect(argsOf('SaveRememberedPassword')).toEqual([['school', 'old-pw-123']]);
    await waitFor(() => expect((screen.getByLabelText('비밀번호') as HTMLInputElement).value).toBe('old-pw-123'));
    for (const key of ['loginPassword', 'offlinePassword', 'offlinePhone']) expect(localStorage.getItem(key)).toBeNull();
  });

  it('fills the id from the personal profile when nothing else did', async () => {
    backend({ ...baseOps, GetPersonalProfile: { login_id: 'lee@home.kr', name: '이선생' } });
    show();
    await waitFor(() =>
      expect((screen.getByLabelText('이메일 또는 전화번호') as HTMLInputElement).value).toBe('lee@home.kr'),
    );
  });

  it('reaches the mode choice through its link when the root gives one', async () => {
    backend(baseOps);
    const back = vi.fn();
    show({ onBackToModeChoice: back });
    fireEvent.click(await screen.findByRole('button', { name: /모드 다시 선택 \(개인용\/학교용\)/ }));
    expect(back).toHaveBeenCalled();
  });
});

describe('connection probe', () => {
  it('points the back end at the typed host and announces each change of result once', async () => {
    vi.useFakeTimers();
    const answers = [false, false, true, true, false];
    backend({ ...baseOps, CheckConnection: () => answers.shift() ?? false });
    const events: string[] = [];
    const online = () => events.push('online');
    const offline = () => events.push('offline');
    window.addEventListener('server-online', online);
    window.addEventListener('server-offline', offline);
    show();
    await act(async () => {});
    screen.getByText('확인 중...');

    await act(async () => vi.advanceTimersByTime(500));
    screen.getByText('연결 실패');
    for (let i = 0; i < 4; i++) await act(async () => vi.advanceTimersByTime(5000));
    expect(argsOf('CheckConnection')).toHaveLength(5);
    expect(events).toEqual(['offline', 'online', 'offline']);

    // A new address starts afresh: its first result is announced even when it repeats the last.
    calls.length = 0;
    answers.push(false);
    fireEvent.change(screen.getByLabelText('서버 접속 주소 (IP)'), { target: { value: 'https://192.168.0.10:8080' } });
    expect(localStorage.getItem('serverIP')).toBe('https://192.168.0.10:8080');
    expect(argsOf('SetAPIBase')).toEqual([['http://192.168.0.10:5200']]);
    screen.getByText('확인 중...');
    await act(async () => vi.advanceTimersByTime(499));
    expect(argsOf('CheckConnection')).toHaveLength(0);
    await act(async () => vi.advanceTimersByTime(1));
    expect(events).toEqual(['offline', 'online', 'offline', 'offline']);

    window.removeEventListener('server-online', online);
    window.removeEventListener('server-offline', offline);
  });

  it('starts from the stored address and stops with the screen', async () => {
    vi.useFakeTimers();
    localStorage.setItem('serverIP', '10.0.0.5');
    backend({ ...baseOps, CheckConnection: true });
    show();
    await act(async () => vi.advanceTimersByTime(500));
    expect(argsOf('SetAPIBase')).toEqual([['http://10.0.0.5:5200']]);
    expect((screen.getByLabelText('서버 접속 주소 (IP)') as HTMLInputElement).value).toBe('10.0.0.5');
    screen.getByText('연결됨');
    cleanup();
    const before = argsOf('CheckConnection').length;
    await act(async () => vi.advanceTimersByTime(20_000));
    expect(argsOf('CheckConnection')).toHaveLength(before);
  });
});
