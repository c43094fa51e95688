import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { Toaster, toast } from 'sonner';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../bridge', () => import('../testing/fakeBridge'));

import { UpdateNotices } from './UpdateNotices';
import * as fake from '../testing/fakeBridge';

const { backend, called } = fake;

function serverVersion(version: unknown, status = 200) {
  const fetchMock = vi.fn(async (_input: unknown) => new Response(JSON.stringify({ orvalen: { version } }), { status }));
  vi.stubGlobal('fetch', fetchMock);
  return fetchMock;
}

function show(mode: 'school' | 'personal' | null) {
  return render(
    <>
      <Toaster />
      <UpdateNotices mode={mode} />
    </>,
  );
}

beforeEach(() => {
  fake.clearApp();
  fake.handlers.clear();
  fake.calls.length = 0;
  backend({ GetAppVersion: 'v1.0.14', CheckForUpdateWithDelay: undefined, ApplyUpdate: undefined });
});

afterEach(async () => {
  vi.useRealTimers();
  // Notices without a time limit would carry over to the next test; a dismissed one leaves 200 ms later.
  act(() => {
    toast.dismiss();
  });
  await new Promise((r) => setTimeout(r, 300));
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('downloaded update notice', () => {
  it('offers to install and reports a failed start', async () => {
    backend({ ApplyUpdate: new Error('exec: "powershell.exe": executable file not found in $PATH') });
    show('personal');
    act(() => fake.handlers.get('update:ready')!.forEach((cb) => cb({ version: 'v1.0.15' })));
    await screen.findByText('새 버전 v1.0.15 다운로드가 완료되었습니다.');
    fireEvent.click(screen.getByRole('button', { name: '지금 설치 및 재시작' }));
    await screen.findByText('설치 프로그램을 실행하는 중입니다. 앱이 종료됩니다...');
    await screen.findByText('설치 실행 실패: exec: "powershell.exe": executable file not found in $PATH');
    expect(called('ApplyUpdate')).toEqual([[]]);
  });
});

describe('school-server version check', () => {
  it('asks 5 seconds after the mode is known, warns once and starts the update check', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const fetchMock = serverVersion('v1.0.15');
    show('school');
    await act(async () => {
      await vi.advanceTimersByTimeAsync(4900);
    });
    expect(fetchMock).not.toHaveBeenCalled();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(200);
    });
    expect(String(fetchMock.mock.calls[0]?.[0])).toMatch(/\/api\/versions$/);
    vi.useRealTimers();
    await screen.findByText('새 버전 v1.0.15 으로 업데이트가 필요합니다.');
    screen.getByText('서버와 버전이 다를 경우 기능이 제한될 수 있습니다.');
    await waitFor(() => expect(called('CheckForUpdateWithDelay')).toEqual([[true]]));

    // Once found, later "server-online" events ask nothing more.
    act(() => {
      window.dispatchEvent(new Event('server-online'));
    });
    await new Promise((r) => setTimeout(r, 20));
    expect(fetchMock).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['the same version', 'v1.0.14', 200],
    ['an older version', 'v1.0.9', 200],
    ['a version that is not a number', 'v1.x.0', 200],
    ['a failed reply', 'v1.0.15', 500],
  ])('stays quiet for %s', async (_label, version, status) => {
    const fetchMock = serverVersion(version, status);
    show('school');
    act(() => {
      window.dispatchEvent(new Event('server-online'));
    });
    await waitFor(() => expect(fetchMock).toHaveBeenCalled());
    await new Promise((r) => setTimeout(r, 20));
    expect(screen.queryByText(/으로 업데이트가 필요합니다/)).toBeNull();
    expect(called('CheckForUpdateWithDelay')).toEqual([]);
  });

  it('does nothing in personal mode', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const fetchMock = serverVersion('v9.0.0');
    show('personal');
    await act(async () => {
      await vi.advanceTimersByTimeAsync(6000);
    });
    act(() => {
      window.dispatchEvent(new Event('server-online'));
    });
    vi.useRealTimers();
    await new Promise((r) => setTimeout(r, 20));
    expect(fetchMock).not.toHaveBeenCalled();
    expect(called('GetAppVersion')).toEqual([]);
  });

  it('writes only the console line when the school server is unreachable', async () => {
    vi.stubGlobal('fetch', vi.fn(async () => Promise.reject(new TypeError('Failed to fetch'))));
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    show('school');
    act(() => {
      window.dispatchEvent(new Event('server-online'));
    });
    await waitFor(() => expect(errors).toHaveBeenCalledWith('[VersionCheck] Failed to check server version'));
  });
});
