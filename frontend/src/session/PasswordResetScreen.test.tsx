import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { Toaster, toast } from 'sonner';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SchoolLoginScreen } from './SchoolLoginScreen';
import { argsOf, backend, resetBackend } from '../testing/recordingBackend';
import type { Fakes } from '../testing/recordingBackend';

const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
const type = (label: string, value: string) => fireEvent.change(field(label), { target: { value } });

async function openReset(loginId: string, ops: Fakes) {
  backend({ SetAPIBase: undefined, GetRememberedPassword: '', GetPersonalProfile: {}, ...ops });
  render(
    <>
      <Toaster />
      <SchoolLoginScreen onSignedIn={() => {}} />
    </>,
  );
  await waitFor(() => expect(argsOf('GetPersonalProfile')).toHaveLength(1));
  type('이메일 또는 전화번호', loginId);
  fireEvent.click(button('비밀번호를 잊으셨나요?'));
  await screen.findByText('비밀번호 찾기');
}

let toasts: { success: ReturnType<typeof vi.spyOn>; error: ReturnType<typeof vi.spyOn> };

beforeEach(() => {
  resetBackend();
  localStorage.clear();
  toasts = { success: vi.spyOn(toast, 'success'), error: vi.spyOn(toast, 'error') };
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('password reset', () => {
  it('sends a code, sets the new password and returns to sign-in with the address', async () => {
    await openReset('Kim@School.kr', {
      ForgotPassword: { ok: true, message: '메일을 확인하세요' },
      ResetPassword: { ok: true },
    });
    screen.getByText('이메일이 등록되어 있지 않은 계정은 관리자에게 문의해 주세요.');
    expect(field('이메일').value).toBe('Kim@School.kr');
    type('이메일', '  Kim@School.KR ');
    fireEvent.click(button('인증 코드 발송'));
    await screen.findByText(/로 발송된 6자리 인증 코드를 입력해 주세요\. \(10분 유효\)/);
    expect(screen.getByText('kim@school.kr').tagName).toBe('STRONG');
    expect(argsOf('ForgotPassword')).toEqual([['kim@school.kr']]);
    expect(toasts.success).toHaveBeenCalledWith('메일을 확인하세요');

    // Only digits, at most six; the button waits for six digits and eight characters.
    type('인증 코드', '12a3b4567');
    expect(field('인증 코드').value).toBe('123456');
    type('새 비밀번호', 'short');
    expect(button('비밀번호 변경').disabled).toBe(true);
    type('새 비밀번호', 'new-pw-123');
    expect(button('비밀번호 변경').disabled).toBe(false);
    fireEvent.click(button('비밀번호 변경'));

    await screen.findByText('플러그인 기반 학교 서비스 플랫폼');
    expect(argsOf('ResetPassword')).toEqual([['kim@school.kr', '123456', 'new-pw-123']]);
    expect(toasts.success).toHaveBeenCalledWith('비밀번호가 성공적으로 변경되었습니다.');
    expect(field('이메일 또는 전화번호').value).toBe('kim@school.kr');
    expect(field('비밀번호').value).toBe('');
  });

  it('starts empty for a phone id and keeps the send button off for a blank address', async () => {
    await openReset('01012345678', {});
    expect(field('이메일').value).toBe('');
    expect(button('인증 코드 발송').disabled).toBe(true);
    type('이메일', '   ');
    expect(button('인증 코드 발송').disabled).toBe(true);
    fireEvent.click(button('로그인으로 돌아가기'));
    await screen.findByText('플러그인 기반 학교 서비스 플랫폼');
    expect(field('이메일 또는 전화번호').value).toBe('010-1234-5678');
  });

  it.each([
    { answer: { ok: false, error: '등록되지 않은 이메일입니다' }, shown: '등록되지 않은 이메일입니다' },
    { answer: { ok: false }, shown: '비밀번호 초기화 요청에 실패했습니다.' },
    { answer: new Error('x'), shown: '요청 중 오류가 발생했습니다.' },
  ])('step 1 stays with "$shown"', async ({ answer, shown }) => {
    await openReset('kim@school.kr', { ForgotPassword: answer });
    fireEvent.click(button('인증 코드 발송'));
    await waitFor(() => expect(toasts.error).toHaveBeenCalledWith(shown));
    expect(screen.queryByLabelText('인증 코드')).toBeNull();
  });

  it.each([
    { answer: { ok: false, error: '인증 코드가 만료되었습니다' }, shown: '인증 코드가 만료되었습니다' },
    { answer: { ok: false }, shown: '비밀번호 재설정에 실패했습니다.' },
    { answer: new Error('x'), shown: '요청 중 오류가 발생했습니다.' },
  ])('step 2 stays with "$shown"', async ({ answer, shown }) => {
    await openReset('kim@school.kr', { ForgotPassword: { ok: true }, ResetPassword: answer });
    fireEvent.click(button('인증 코드 발송'));
    await waitFor(() => expect(toasts.success).toHaveBeenCalledWith('인증 코드가 전송되었습니다.'));
    type('인증 코드', '654321');
    type('새 비밀번호', 'new-pw-123');
    fireEvent.click(button('비밀번호 변경'));
    await waitFor(() => expect(toasts.error).toHaveBeenCalledWith(shown));
    expect(field('인증 코드').value).toBe('654321');
    fireEvent.click(button('취소'));
    await screen.findByText('플러그인 기반 학교 서비스 플랫폼');
  });

  it('checks code and password on submit as well', async () => {
    await openReset('kim@school.kr', { ForgotPassword: { ok: true }, ResetPassword: { ok: true } });
    fireEvent.click(button('인증 코드 발송'));
    await screen.findByLabelText('인증 코드');
    type('인증 코드', '12345');
    type('새 비밀번호', 'new-pw-123');
    fireEvent.submit(button('비밀번호 변경').closest('form')!);
    expect(toasts.error).toHaveBeenCalledWith('6자리 인증 코드를 입력해 주세요.');
    type('인증 코드', '123456');
    type('새 비밀번호', '7-chars');
    fireEvent.submit(button('비밀번호 변경').closest('form')!);
    expect(toasts.error).toHaveBeenCalledWith('새 비밀번호는 8자 이상이어야 합니다.');
    expect(argsOf('ResetPassword')).toEqual([]);
  });
});
