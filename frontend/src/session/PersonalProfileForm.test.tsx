import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { argsOf, backend, resetBackend } from '../testing/recordingBackend';
import { toasts } from '../testing/toastRecorder';
import { PersonalPasswordCard } from './PersonalPasswordCard';
import { PersonalProfileForm } from './PersonalProfileForm';

vi.mock('sonner', async () => (await import('../testing/toastRecorder')).sonnerModule);

beforeEach(() => {
  resetBackend();
  toasts.length = 0;
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const type = (label: string | RegExp, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });

it('searches schools after a pause, and typing after a choice drops the code and searches again', async () => {
  vi.useFakeTimers();
  backend({
    GetPersonalProfile: {},
    SearchSchool: (name: unknown) => [{ name: `${name}초등학교`, code: 'C1', address: '서울 어딘가', region: '서울' }],
  });
  render(<PersonalProfileForm submitLabel="회원 가입" schoolRequired requirePasswordSetup saveLocally={false} onSaved={() => {}} />);
  type(/^학교명/, '케스');
  await act(async () => vi.advanceTimersByTime(349));
  expect(argsOf('SearchSchool')).toEqual([]);
  await act(async () => vi.advanceTimersByTime(1));
  await act(async () => {});
  fireEvent.click(screen.getByRole('option', { name: /케스초등학교/ }));
  screen.getByText(/학교 코드 C1/);

  type(/^학교명/, '케스트');
  expect(screen.queryByText(/학교 코드 C1/)).toBeNull();
  await act(async () => vi.advanceTimersByTime(350));
  expect(argsOf('SearchSchool')).toEqual([['케스'], ['케스트']]);
});

it('outside sign-up saves the profile without a password and hands it over', async () => {
  backend({ GetPersonalProfile: { login_id: 'kim@school.kr', name: '김교사', phone: '010-1', grade: 0 }, SavePersonalProfile: undefined });
  const onSaved = vi.fn();
  render(<PersonalProfileForm submitLabel="프로필 저장" compact onSaved={onSaved} />);
  expect(await screen.findByDisplayValue('kim@school.kr')).toHaveProperty('readOnly', true);
  fireEvent.click(screen.getByRole('button', { name: '담임' }));
  fireEvent.click(screen.getByRole('button', { name: '프로필 저장' }));
  await vi.waitFor(() => expect(onSaved).toHaveBeenCalledTimes(1));
  expect(argsOf('SavePersonalProfile')).toEqual([[{ login_id: 'kim@school.kr', name: '김교사', phone: '010-1', position: '담임' }]]);
});

it('the local password card refuses a new password equal to the current one before any call', async () => {
  backend({ ChangePersonalLocalPassword: undefined });
  render(<PersonalPasswordCard />);
  type('현재 비밀번호', 'same-pass-1');
  type('새 비밀번호 (8자 이상)', 'same-pass-1');
  type('새 비밀번호 확인', 'same-pass-1');
  const button = screen.getByRole('button', { name: '비밀번호 변경' });
  expect(button).toHaveProperty('disabled', true);
  fireEvent.submit(button.closest('form')!);
  expect(toasts).toEqual([['warning', '새 비밀번호는 현재 비밀번호와 달라야 합니다.']]);
  expect(argsOf('ChangePersonalLocalPassword')).toEqual([]);

  type('새 비밀번호 확인', 'other-pass');
  screen.getByText('일치하지 않습니다.');
});
