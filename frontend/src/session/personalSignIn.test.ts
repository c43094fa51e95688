import { beforeEach, describe, expect, it, vi } from 'vitest';
import { argsOf, backend, calls, resetBackend } from '../testing/recordingBackend';
import { kLocalMismatch, kLoginFailed, rememberedPersonalPassword, signInPersonal, verifyPersonal } from './personalSignIn';

const names = () => calls.map(([n]) => n);
const confirmed = {
  success: true,
  token: 'tok-1',
  email: 'kim@school.kr',
  name: '김교사',
  school_name: '케스초',
  school_code: 'S1',
  grade: 3,
  class_num: 0,
};
const stored = { login_id: 'kim@school.kr', email: 'kim@school.kr', name: '김교사' };
const saving = {
  SavePersonalProfile: undefined,
  SavePersonalSession: undefined,
  PullPersonalSync: { success: true },
  SaveRememberedPassword: undefined,
  GetPersonalProfile: stored,
  PersonalResendCode: { success: true },
  VerifyPersonalLocalLogin: true,
};

beforeEach(() => {
  resetBackend();
  localStorage.clear();
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'info').mockImplementation(() => {});
});

describe('sign-in sequences', () => {
  it('a server sign-in stores profile, sign-in and roster copy, and never empties the store itself', async () => {
    backend({ ...saving, PersonalLogin: confirmed });
    const outcome = await signInPersonal(' Kim@School.KR ', 'pw-123456', false, '');
    expect(outcome.kind).toBe('signedIn');
    expect(names()).toEqual(['PersonalLogin', 'SaveRememberedPassword', 'SavePersonalProfile', 'SavePersonalSession', 'PullPersonalSync']);
    expect(argsOf('PersonalLogin')[0]).toEqual(['kim@school.kr', 'pw-123456']);
    expect(argsOf('SaveRememberedPassword')[0]).toEqual(['personal', '']);
    const profile = argsOf('SavePersonalProfile')[0][0] as Record<string, unknown>;
    expect(profile).toMatchObject({ login_id: 'kim@school.kr', email: 'kim@school.kr', school_code: 'S1', grade: 3, password: 'pw-123456' });
    expect(profile).not.toHaveProperty('class_num');
    expect(argsOf('SavePersonalSession')[0]).toEqual([{ token: 'tok-1', email: 'kim@school.kr', name: '김교사' }]);
    expect(localStorage.getItem('lastPersonalLoginIdentifier')).toBe('kim@school.kr');
    expect(localStorage.getItem('personalAutoLogin')).toBe('false');
  });

  it('keeps the password in the back end for an automatic sign-in, never in local storage', async () => {
    backend({ ...saving, PersonalLogin: confirmed });
    await signInPersonal('kim@school.kr', 'pw-123456', true, '');
    expect(argsOf('SaveRememberedPassword')[0]).toEqual(['personal', 'pw-123456']);
    expect(localStorage.getItem('personalAutoLogin')).toBe('true');
    expect(JSON.stringify({ ...localStorage })).not.toContain('pw-123456');
  });

  it.each([
    ['a connection failure text', { success: false, error: 'Post "https://sync/api/personal/login": dial tcp: connect: connection refused' }],
    ['a Korean connection text', { success: false, error: '서버 연결 실패' }],
    ['an unresolvable name', { success: false, error: 'sync-server 연결 실패: Could not resolve host: sync.invalid' }],
    ['a silent server', { success: false, error: 'sync-server 연결 실패: Operation timed out after 15000 milliseconds' }],
    ['no error at all', { success: false }],
  ])('falls back to the local password after %s, changing nothing stored', async (_what, reply) => {
    backend({ ...saving, PersonalLogin: reply });
    const outcome = await signInPersonal('kim@school.kr', 'pw-123456', false, '김교사');
    expect(outcome).toEqual({ kind: 'signedIn', profile: stored });
    expect(names()).toEqual(['PersonalLogin', 'VerifyPersonalLocalLogin', 'SaveRememberedPassword', 'GetPersonalProfile']);
  });

  it('a wrong local password while the server is away is refused', async () => {
    backend({ ...saving, PersonalLogin: { error: 'connect: timeout' }, VerifyPersonalLocalLogin: false });
    expect(await signInPersonal('kim@school.kr', 'bad', false, '')).toEqual({ kind: 'message', text: kLocalMismatch });
    expect(localStorage.getItem('lastPersonalLoginIdentifier')).toBeNull();
  });

  it('a password the server refuses shows its text and skips the local check', async () => {
    backend({ ...saving, PersonalLogin: { success: false, error: '비밀번호가 올바르지 않습니다' } });
    expect(await signInPersonal('kim@school.kr', 'bad', false, '')).toEqual({ kind: 'message', text: '비밀번호가 올바르지 않습니다' });
    expect(names()).toEqual(['PersonalLogin']);
  });

  it('an unverified account asks for the code and has one sent', async () => {
    backend({ ...saving, PersonalLogin: { success: false, error: '이메일 인증 필요', needs_verification: true } });
    expect(await signInPersonal('Kim@school.kr', 'pw-123456', false, '')).toEqual({ kind: 'needsVerification' });
    expect(argsOf('PersonalResendCode')).toEqual([['kim@school.kr']]);
  });

  it('a failed profile save ends the attempt with the fixed text and keeps no sign-in', async () => {
    backend({ ...saving, PersonalLogin: confirmed, SavePersonalProfile: new Error('disk full') });
    expect(await signInPersonal('kim@school.kr', 'pw-123456', true, '')).toEqual({ kind: 'message', text: kLoginFailed });
    // The back end kept the session at the sign-in; it goes again, with the remembered password.
    expect(argsOf('SavePersonalSession')).toEqual([[{ token: '', email: '', name: '' }]]);
    expect(argsOf('SaveRememberedPassword').at(-1)).toEqual(['personal', '']);
    expect(localStorage.getItem('personalAutoLogin')).toBe('false');
    backend({ PersonalVerifyEmail: confirmed, SavePersonalProfile: new Error('disk full'), SavePersonalSession: undefined });
    expect(await verifyPersonal({ email: 'kim@school.kr', password: 'pw-123456' }, '123456')).toEqual({
      error: '인증 중 오류가 발생했습니다.',
    });
    expect(argsOf('SavePersonalSession').at(-1)).toEqual([{ token: '', email: '', name: '' }]);
  });

  it.each([
    ['24 Hangul syllables and a letter, 73 bytes', '가'.repeat(24) + 'a'],
    ['200 bytes', 'p'.repeat(200)],
  ])('a password of %s goes to the server and into the local hash whole', async (_what, password) => {
    backend({ ...saving, PersonalLogin: confirmed });
    expect((await signInPersonal('kim@school.kr', password, false, '')).kind).toBe('signedIn');
    expect(argsOf('PersonalLogin')).toEqual([['kim@school.kr', password]]);
    expect(argsOf('SavePersonalProfile')[0][0]).toMatchObject({ password });
  });

  it('a failing session save or pull is only logged', async () => {
    backend({ ...saving, PersonalLogin: confirmed, SavePersonalSession: new Error('x'), PullPersonalSync: new Error('y') });
    expect((await signInPersonal('kim@school.kr', 'pw-123456', false, '')).kind).toBe('signedIn');
  });
});

describe('verification', () => {
  it('completes the pending record from the reply and pulls nothing', async () => {
    backend({ ...saving, PersonalVerifyEmail: { ...confirmed, name: '' } });
    const result = await verifyPersonal({ email: 'kim@school.kr', name: '김가온', password: 'pw-123456' }, '123456');
    expect(result.profile).toMatchObject({ name: '김가온', login_id: 'kim@school.kr', school_name: '케스초', password: 'pw-123456' });
    expect(names()).toEqual(['PersonalVerifyEmail', 'SavePersonalProfile', 'SavePersonalSession']);
  });

  it('shows the refusal or the default', async () => {
    backend({ PersonalVerifyEmail: { success: false } });
    expect(await verifyPersonal({ email: 'a@b.kr' }, '000000')).toEqual({ error: '인증에 실패했습니다.' });
    backend({ PersonalVerifyEmail: new Error('') });
    expect(await verifyPersonal({ email: 'a@b.kr' }, '000000')).toEqual({ error: '인증 중 오류가 발생했습니다.' });
  });
});

it('moves a password left under the older local key into the back end', async () => {
  backend({ SaveRememberedPassword: undefined, GetRememberedPassword: 'newer' });
  localStorage.setItem('personalPassword', 'older-pw');
  expect(await rememberedPersonalPassword()).toBe('older-pw');
  expect(argsOf('SaveRememberedPassword')).toEqual([['personal', 'older-pw']]);
  expect(localStorage.getItem('personalPassword')).toBeNull();
  expect(await rememberedPersonalPassword()).toBe('newer');
});
