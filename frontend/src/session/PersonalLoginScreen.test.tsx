import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { argsOf, backend, calls, resetBackend } from '../testing/recordingBackend';
import { toasts } from '../testing/toastRecorder';
import { kResetQuestion, PersonalLoginScreen } from './PersonalLoginScreen';

vi.mock('sonner', async () => (await import('../testing/toastRecorder')).sonnerModule);

const names = () => calls.map(([n]) => n);
const stored = { login_id: 'kim@school.kr', email: 'kim@school.kr', name: '김교사' };
const ops = {
  GetPersonalProfile: stored,
  GetRememberedPassword: '',
  SaveRememberedPassword: undefined,
  SavePersonalProfile: undefined,
  SavePersonalSession: undefined,
  PullPersonalSync: {},
  PersonalResendCode: { success: true },
};

function show() {
  const onAuthenticated = vi.fn();
  const onResetProfile = vi.fn();
  render(<PersonalLoginScreen onAuthenticated={onAuthenticated} onResetProfile={onResetProfile} onBackToModeChoice={() => {}} />);
  return { onAuthenticated, onResetProfile };
}

const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });

beforeEach(() => {
  resetBackend();
  localStorage.clear();
  toasts.length = 0;
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'info').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('personal sign-in screen', () => {
  it('greets the stored teacher and fills the stored e-mail', async () => {
    backend(ops);
    show();
    await screen.findByText('김교사 선생님, 환영합니다.');
    expect((screen.getByLabelText('이메일') as HTMLInputElement).value).toBe('kim@school.kr');
    screen.getByText('저장된 이메일로 자동 입력되었습니다.');
  });

  it('a stored e-mail that loads after the teacher typed another leaves the typed one', async () => {
    let answer: (p: typeof stored) => void = () => {};
    backend({ ...ops, GetPersonalProfile: () => new Promise((resolve) => (answer = resolve)), PersonalLogin: { success: true, token: 't', email: 'lee@school.kr', name: '이선생' } });
    const { onAuthenticated } = show();
    type('이메일', 'lee@school.kr');
    type('비밀번호', 'pw-lee-2026');
    answer(stored);
    await screen.findByText('김교사 선생님, 환영합니다.');
    expect((screen.getByLabelText('이메일') as HTMLInputElement).value).toBe('lee@school.kr');
    fireEvent.click(screen.getByRole('button', { name: '로그인' }));
    await waitFor(() => expect(onAuthenticated).toHaveBeenCalledTimes(1));
    expect(argsOf('PersonalLogin')).toEqual([['lee@school.kr', 'pw-lee-2026']]);
  });

  it('an unverified account goes to the code step with a code sent unasked, and the code signs in', async () => {
    backend({
      ...ops,
      PersonalLogin: { success: false, error: '인증 필요', needs_verification: true },
      PersonalVerifyEmail: { success: true, token: 't', email: 'kim@school.kr', name: '김교사' },
    });
    const { onAuthenticated } = show();
    await screen.findByText('김교사 선생님, 환영합니다.');
    type('비밀번호', 'pw-123456');
    fireEvent.click(screen.getByRole('button', { name: '로그인' }));
    await screen.findByText(/로 발송된 6자리 인증 코드를 입력해 주세요. \(10분 유효\)/);
    expect(argsOf('PersonalResendCode')).toEqual([['kim@school.kr']]);
    expect(toasts).toContainEqual(['info', '이메일 인증이 필요합니다. 발송된 6자리 코드를 입력해 주세요.']);

    type('인증 코드', '12a34-56789');
    expect((screen.getByLabelText('인증 코드') as HTMLInputElement).value).toBe('123456');
    fireEvent.click(screen.getByRole('button', { name: '인증 완료 및 로그인' }));
    await waitFor(() => expect(onAuthenticated).toHaveBeenCalledTimes(1));
    expect(onAuthenticated.mock.calls[0][0]).toMatchObject({ login_id: 'kim@school.kr', password: 'pw-123456' });
    expect(names()).not.toContain('PullPersonalSync');
    expect(names()).not.toContain('ClearAllLocalData');
  });

  it('signs in automatically at start with the remembered password', async () => {
    localStorage.setItem('personalAutoLogin', 'true');
    backend({ ...ops, GetRememberedPassword: 'pw-123456', PersonalLogin: { success: true, token: 't', email: 'kim@school.kr' } });
    const { onAuthenticated } = show();
    await waitFor(() => expect(onAuthenticated).toHaveBeenCalledTimes(1));
    expect(argsOf('PersonalLogin')).toEqual([['kim@school.kr', 'pw-123456']]);
    expect(argsOf('SaveRememberedPassword')).toEqual([['personal', 'pw-123456']]);
  });

  it('with automatic sign-in but no remembered password it waits on the filled form', async () => {
    localStorage.setItem('personalAutoLogin', 'true');
    backend(ops);
    show();
    await waitFor(() => expect(names()).toContain('GetRememberedPassword'));
    expect((screen.getByLabelText('자동 로그인') as HTMLInputElement).checked).toBe(true);
    expect(names()).not.toContain('PersonalLogin');
  });

  it('an automatic sign-in the server refuses returns to the form with the message', async () => {
    localStorage.setItem('personalAutoLogin', 'true');
    backend({ ...ops, GetRememberedPassword: 'old-pw', PersonalLogin: { success: false, error: '비밀번호 불일치' } });
    show();
    expect(await screen.findByRole('alert')).toHaveProperty('textContent', '비밀번호 불일치');
    screen.getByRole('button', { name: '로그인' });
  });

  it('the account reset asks first and does nothing when cancelled', async () => {
    backend(ops);
    const { onResetProfile } = show();
    await screen.findByText('김교사 선생님, 환영합니다.');
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(false);
    fireEvent.click(screen.getByRole('button', { name: '계정 초기화' }));
    expect(confirm).toHaveBeenCalledWith(kResetQuestion);
    expect(onResetProfile).not.toHaveBeenCalled();
    confirm.mockReturnValue(true);
    fireEvent.click(screen.getByRole('button', { name: '계정 초기화' }));
    expect(onResetProfile).toHaveBeenCalledTimes(1);
  });

  it('the password reset moves on when confirmed and shows the server text otherwise', async () => {
    backend({
      ...ops,
      PersonalForgotPassword: { success: true },
      PersonalResetPassword: { success: false, error: '코드가 만료되었습니다' },
    });
    show();
    await screen.findByText('김교사 선생님, 환영합니다.');
    fireEvent.click(screen.getByRole('button', { name: '비밀번호를 잊으셨나요?' }));
    expect((screen.getByLabelText('이메일') as HTMLInputElement).value).toBe('kim@school.kr');
    fireEvent.click(screen.getByRole('button', { name: '인증 코드 발송' }));
    await screen.findByLabelText('새 비밀번호');
    expect(toasts).toContainEqual(['success', '인증 코드가 전송되었습니다.']);
    type('인증 코드', '654321');
    // 75 bytes, more than bcrypt reads: sent whole.
    type('새 비밀번호', '가'.repeat(25));
    fireEvent.click(screen.getByRole('button', { name: '비밀번호 변경' }));
    await waitFor(() => expect(screen.getByRole('alert').textContent).toBe('코드가 만료되었습니다'));
    expect(argsOf('PersonalResetPassword')).toEqual([['kim@school.kr', '654321', '가'.repeat(25)]]);
  });
});
