import { act, cleanup, fireEvent, render, renderHook, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { UserRecord } from '../ui/user';
import { backend, calls, resetBackend } from '../testing/recordingBackend';
import { ConnectionBanner } from './ConnectionBanner';
import { useOfflineMark } from './useOfflineMark';

const kText = '서버 연결 실패. 백그라운드에서 자동 재시도 중입니다.';
let up = false;
let onlineEvents = 0;
const countOnline = () => onlineEvents++;
const probes = () => calls.filter(([n]) => n === 'CheckConnection').length;
const fire = (name: string) => act(async () => void window.dispatchEvent(new Event(name)));
const wait = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));

beforeEach(() => {
  vi.useFakeTimers();
  resetBackend();
  up = false;
  onlineEvents = 0;
  backend({ CheckConnection: () => up });
  window.addEventListener('server-online', countOnline);
});
afterEach(() => {
  cleanup();
  window.removeEventListener('server-online', countOnline);
  vi.useRealTimers();
});

describe('connection banner', () => {
  it('stays quiet for the first 8 seconds', async () => {
    render(<ConnectionBanner />);
    await wait(7999);
    await fire('server-offline');
    expect(probes()).toBe(0);
    expect(screen.queryByText(kText)).toBeNull();
  });

  it('retries after 1, 1, 2, 4, 8, 16 and 16 seconds and hides at the first success', async () => {
    render(<ConnectionBanner />);
    await wait(8000);
    await fire('server-offline');
    expect(probes()).toBe(1);
    screen.getByText(kText);
    const gaps: number[] = [];
    let last = 0;
    for (let t = 1; t <= 48_000 && gaps.length < 7; t += 500) {
      await wait(500);
      if (probes() - 1 > gaps.length) {
        gaps.push(t + 499 - last);
        last = t + 499;
      }
    }
    expect(gaps.map((g) => Math.round(g / 1000))).toEqual([1, 1, 2, 4, 8, 16, 16]);
    await fire('server-offline');
    expect(probes()).toBe(8);
    up = true;
    await wait(16_000);
    expect(screen.queryByText(kText)).toBeNull();
    expect(onlineEvents).toBe(1);
    // The delay starts again from one second.
    up = false;
    await fire('server-offline');
    await wait(1000);
    expect(probes()).toBe(11);
  });

  it('a closed banner stays closed but keeps probing and announces the server', async () => {
    render(<ConnectionBanner />);
    await wait(8000);
    await fire('server-offline');
    fireEvent.click(screen.getByTitle('닫기 (백그라운드에서 재시도 계속)'));
    expect(screen.queryByText(kText)).toBeNull();
    await wait(2000);
    expect(probes()).toBe(3);
    up = true;
    await wait(2000);
    expect(onlineEvents).toBe(1);
    up = false;
    await fire('server-offline');
    expect(screen.queryByText(kText)).toBeNull();
    expect(probes()).toBe(4);
  });

  it('a server that answers the first probe is announced without a banner', async () => {
    up = true;
    render(<ConnectionBanner />);
    await wait(8000);
    await fire('server-offline');
    expect(onlineEvents).toBe(1);
    expect(screen.queryByText(kText)).toBeNull();
  });
});

describe('offline mark', () => {
  function mark(mode: 'school' | 'personal') {
    return renderHook(() => {
      const [user, setUser] = useState<UserRecord | null>({ name: '김교사', isOffline: false });
      useOfflineMark(mode, setUser);
      return user;
    });
  }

  it('a "server-online" within 3 seconds leaves the user online and probes nothing', async () => {
    const { result } = mark('school');
    await fire('server-offline');
    await wait(2999);
    await fire('server-online');
    await wait(5000);
    expect(probes()).toBe(0);
    expect(result.current?.isOffline).toBe(false);
  });

  it('a server still down marks the user offline; one that is up is announced', async () => {
    const { result } = mark('school');
    await fire('server-offline');
    await fire('server-offline');
    await wait(3000);
    expect(probes()).toBe(1);
    expect(result.current?.isOffline).toBe(true);
    await fire('server-online');
    expect(result.current?.isOffline).toBe(false);
    up = true;
    await fire('server-offline');
    await wait(3000);
    expect(onlineEvents).toBe(2);
    expect(result.current?.isOffline).toBe(false);
  });

  it('does nothing in personal mode', async () => {
    mark('personal');
    await fire('server-offline');
    await wait(3000);
    expect(probes()).toBe(0);
  });
});
