import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../bridge', () => import('../testing/fakeBridge'));

// The frame alone: every page shows as the placeholder, so the calls counted here are the frame's own.
vi.mock('./pageRegistry', () => ({ PAGE_COMPONENTS: {} }));

import { Layout } from './Layout';
import type { UserRecord } from '../ui/user';
import * as fake from '../testing/fakeBridge';

const { backend, called } = fake;

const MINUTE = 60_000;
const IDLE_TITLE = '화면이 잠겼습니다';
const CHECK_TITLE = '학생정보 접근 확인';
const school: UserRecord = { id: 'u1', name: '김교사', school: '케스트로완초', role: 'derezor', grade: 3, classNum: 2, mode: 'school' };
const students = JSON.stringify([{ id: 's1', name: '학생1' }]);

async function flush() {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(0);
  });
}

async function pass(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

async function showLayout(ops: Record<string, fake.Answer> = {}, user: UserRecord = school) {
  backend({
    GetLockTimeout: 5,
    GetAppVersion: 'v1.0.0',
    GetLocalStudents: students,
    Login: (_id: unknown, pw: unknown) => ({ success: pw === 'right-pw' }),
    ...ops,
  });
  const onLogout = vi.fn();
  render(
    <Layout
      user={user}
      onLogout={onLogout}
      onUpdateUser={() => {}}
      onBackToModeChoice={() => {}}
      onSwitchMode={async () => {}}
      onPersonalProfileUpdated={() => {}}
    />,
  );
  await flush();
  return onLogout;
}

function emit(name: string, payload?: unknown) {
  act(() => {
    for (const cb of fake.handlers.get(name) ?? []) cb(payload);
  });
}

const lockTitle = () => document.getElementById('lock-title')?.textContent ?? null;
const heading = () => screen.queryByRole('heading', { level: 1 })?.textContent ?? null;

async function unlock(password = 'right-pw') {
  fireEvent.change(screen.getByLabelText('로그인 비밀번호'), { target: { value: password } });
  fireEvent.click(screen.getByRole('button', { name: '잠금 해제' }));
  await flush();
}

function openStudentPage(label: string) {
  if (!screen.queryByText(label)) fireEvent.click(screen.getByRole('button', { name: /학생 관련/ }));
  fireEvent.click(screen.getByText(label));
}

beforeEach(() => {
  vi.useFakeTimers();
  fake.clearApp();
  fake.handlers.clear();
  fake.calls.length = 0;
  localStorage.clear();
  localStorage.setItem('lastLoginIdentifier', 'kim@school.kr');
  vi.stubGlobal('fetch', vi.fn(async () => new Response('[]', { status: 200 })));
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('idle lock', () => {
  it('locks after the minutes without input; input restarts the time but never unlocks', async () => {
    await showLayout();
    await pass(4 * MINUTE);
    fireEvent.mouseMove(window);
    await pass(4 * MINUTE);
    expect(lockTitle()).toBeNull();
    fireEvent.keyDown(window, { key: 'a' });
    await pass(5 * MINUTE - 1);
    expect(lockTitle()).toBeNull();
    await pass(1);
    expect(lockTitle()).toBe(IDLE_TITLE);
    screen.getByText('5분 동안 작업이 없어 다시 인증해야 합니다.');
    expect(document.activeElement).toBe(screen.getByLabelText('로그인 비밀번호'));
    expect(screen.getByLabelText('로그인 비밀번호').getAttribute('autocomplete')).toBe('current-password');

    for (const fire of [
      () => fireEvent.mouseMove(window),
      () => fireEvent.mouseDown(window),
      () => fireEvent.wheel(window),
      () => fireEvent.touchStart(window),
      () => fireEvent.scroll(document.querySelector('.main-body')!),
    ]) {
      fire();
      await pass(MINUTE);
    }
    expect(lockTitle()).toBe(IDLE_TITLE);

    await unlock('wrong-pw');
    screen.getByText('비밀번호가 올바르지 않습니다.');
    expect(lockTitle()).toBe(IDLE_TITLE);
    await unlock();
    expect(lockTitle()).toBeNull();
    expect(called('Login')).toEqual([
      ['kim@school.kr', 'wrong-pw'],
      ['kim@school.kr', 'right-pw'],
    ]);
  });

  it('starts the time again from zero with a changed time-out', async () => {
    await showLayout();
    await pass(4 * MINUTE);
    emit('lock_timeout_changed', 10);
    await pass(10 * MINUTE - 1);
    expect(lockTitle()).toBeNull();
    await pass(1);
    screen.getByText('10분 동안 작업이 없어 다시 인증해야 합니다.');
  });

  it('holds a time-out too long for a browser timer to one day', async () => {
    await showLayout({ GetLockTimeout: 20 });
    emit('lock_timeout_changed', 3_000_000);
    await pass(MINUTE);
    expect(lockTitle()).toBeNull();
    await pass(1440 * MINUTE);
    screen.getByText('1440분 동안 작업이 없어 다시 인증해야 합니다.');
  });

  it('keeps 20 minutes when the time-out cannot be read', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await showLayout({ GetLockTimeout: new Error('secure DB not initialized') });
    await pass(20 * MINUTE - 1);
    expect(lockTitle()).toBeNull();
    await pass(1);
    screen.getByText('20분 동안 작업이 없어 다시 인증해야 합니다.');
  });
});

describe('the lock over the whole window', () => {
  it('leaves nothing behind it to focus or click, keeps Tab in the card, and gives the focus back', async () => {
    const before = document.body.appendChild(document.createElement('div'));
    const alreadyInert = document.body.appendChild(document.createElement('div'));
    alreadyInert.setAttribute('inert', '');
    try {
      await showLayout();
      const item = document.querySelector('[data-page="feedback"]') as HTMLElement;
      item.focus();
      await pass(5 * MINUTE);
      expect(lockTitle()).toBe(IDLE_TITLE);

      const overlay = screen.getByRole('dialog');
      expect(overlay.parentElement).toBe(document.body);
      expect(overlay.closest('[inert]')).toBeNull();
      for (const behind of [item, document.querySelector('.main-body')!, before]) {
        expect(behind.closest('[inert]')).not.toBeNull();
      }
      // a toast or dialog that appears under the lock is shut out as well
      const late = document.body.appendChild(document.createElement('section'));
      await flush();
      expect(late.hasAttribute('inert')).toBe(true);

      const field = screen.getByLabelText('로그인 비밀번호');
      const logout = within(overlay).getByRole('button', { name: '로그아웃' });
      const submit = within(overlay).getByRole('button', { name: '잠금 해제' });
      expect(document.activeElement).toBe(field);
      submit.focus();
      fireEvent.keyDown(submit, { key: 'Tab' });
      expect(document.activeElement).toBe(field);
      fireEvent.keyDown(field, { key: 'Tab', shiftKey: true });
      expect(document.activeElement).toBe(submit);
      logout.focus();
      fireEvent.keyDown(logout, { key: 'Tab' });
      // between the first and the last the browser moves on by itself
      expect(document.activeElement).toBe(logout);
      const press = fireEvent.mouseDown(overlay);
      expect(press).toBe(false);

      await unlock();
      expect(lockTitle()).toBeNull();
      for (const behind of [item, before, late]) expect(behind.closest('[inert]')).toBeNull();
      expect(alreadyInert.hasAttribute('inert')).toBe(true);
      expect(document.activeElement).toBe(item);
      late.remove();
    } finally {
      before.remove();
      alreadyInert.remove();
    }
  });
});

describe('access check', () => {
  it('asks right after sign-in, opens the page after the check, and not again within the grant', async () => {
    await showLayout();
    openStudentPage('출결');
    await flush();
    expect(lockTitle()).toBe(CHECK_TITLE);
    screen.getByText('학생 정보 메뉴를 열려면 로그인 비밀번호를 한 번 더 입력해 주세요.');
    expect(heading()).not.toBe('출결');

    await unlock();
    expect(lockTitle()).toBeNull();
    expect(heading()).toBe('출결');
    // the page the check opens is not checked for a roster
    expect(called('GetLocalStudents')).toEqual([]);

    await pass(MINUTE);
    openStudentPage('상담 및 관찰 기록');
    await flush();
    expect(lockTitle()).toBeNull();
    expect(heading()).toBe('상담 및 관찰 기록');
    // The layout's roster check comes first; the page then reads the roster for itself.
    expect(called('GetLocalStudents')[0]).toEqual([3, 2]);
  });

  it('asks again once the grant has run out', async () => {
    await showLayout();
    openStudentPage('출결');
    await flush();
    await unlock();
    // keep the window busy so the idle lock stays away
    for (let i = 0; i < 5; i++) {
      await pass(MINUTE);
      fireEvent.mouseMove(window);
    }
    await pass(1);
    openStudentPage('생활기록');
    await flush();
    expect(lockTitle()).toBe(CHECK_TITLE);
  });

  it('an idle lock over a pending check shows the idle texts, empties the field, and opens the page when passed', async () => {
    await showLayout();
    openStudentPage('수행평가');
    await flush();
    fireEvent.change(screen.getByLabelText('로그인 비밀번호'), { target: { value: 'typed-half' } });
    await pass(5 * MINUTE);
    expect(lockTitle()).toBe(IDLE_TITLE);
    expect((screen.getByLabelText('로그인 비밀번호') as HTMLInputElement).value).toBe('');
    await unlock();
    expect(heading()).toBe('수행평가(종합의견에 반영)');
  });

  it('shows why a check could not run, and logs out from the card', async () => {
    const onLogout = await showLayout({ Login: new Error('') });
    openStudentPage('출결');
    await flush();
    await unlock('any');
    screen.getByText('인증 중 오류가 발생했습니다.');
    fake.App.Login = async () => Promise.reject('local db not initialized');
    await unlock('any');
    screen.getByText('local db not initialized');
    await unlock('');
    screen.getByText('비밀번호를 입력해 주세요.');
    localStorage.clear();
    await unlock('any');
    screen.getByText('로그인 계정 정보를 찾을 수 없습니다. 다시 로그인해 주세요.');
    fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: '로그아웃' }));
    expect(onLogout).toHaveBeenCalled();
  });

  it('disables the button while the check runs', async () => {
    let answer!: (v: unknown) => void;
    await showLayout({ Login: () => new Promise((r) => (answer = r)) });
    openStudentPage('출결');
    await flush();
    fireEvent.change(screen.getByLabelText('로그인 비밀번호'), { target: { value: 'right-pw' } });
    fireEvent.click(screen.getByRole('button', { name: '잠금 해제' }));
    await flush();
    expect((screen.getByRole('button', { name: '확인 중...' }) as HTMLButtonElement).disabled).toBe(true);
    await act(async () => answer({ success: true }));
    expect(lockTitle()).toBeNull();
  });

  it('checks the local password in personal mode', async () => {
    const personal: UserRecord = { id: 'personal-local-user', name: '이선생', role: 'derezor', mode: 'personal' };
    await showLayout(
      {
        GetPersonalProfile: { email: ' Lee@Home.KR ' },
        VerifyPersonalLocalLogin: (_id: unknown, pw: unknown) => pw === 'local-pw',
      },
      personal,
    );
    openStudentPage('학생관리');
    await flush();
    await unlock('local-pw');
    expect(lockTitle()).toBeNull();
    expect(called('VerifyPersonalLocalLogin')).toEqual([['lee@home.kr', 'local-pw']]);
  });
});
