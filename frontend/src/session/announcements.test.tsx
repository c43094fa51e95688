import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { UserRecord } from '../ui/user';
import { backend, resetBackend } from '../testing/recordingBackend';
import { AnnouncementsDialog, type Announcement } from './AnnouncementsDialog';
import { dontShowAgain, fetchAnnouncements, markSeen, showingRuleAllows } from './announcements';
import { useAnnouncements } from './useAnnouncements';

vi.mock('sonner', async () => (await import('../testing/toastRecorder')).sonnerModule);

const a = (id: number, extra: Partial<Announcement> = {}): Announcement => ({ id, title: `공지 ${id}`, body: '', ...extra });
const seen = () => JSON.parse(localStorage.getItem('seenAnnouncementIds') ?? '[]');
let served: unknown = { announcements: [] };
let requested: string[] = [];

beforeEach(() => {
  resetBackend();
  localStorage.clear();
  served = { announcements: [] };
  requested = [];
  vi.stubGlobal('fetch', async (url: string, init: RequestInit) => {
    requested.push(url);
    expect(init.credentials).toBe('same-origin');
    if (served instanceof Error) throw served;
    return new Response(typeof served === 'string' ? served : JSON.stringify(served), { status: 200 });
  });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('showing rule', () => {
  it('opens only for an unseen id, and after "다시 보지 않기" only for a higher one', () => {
    markSeen([a(3), a(5)]);
    expect(showingRuleAllows([a(3), a(5)])).toBe(false);
    expect(showingRuleAllows([a(3), a(5), a(7)])).toBe(true);
    dontShowAgain([a(3), a(5), a(7)]);
    expect(localStorage.getItem('dontShowAnnouncementsMaxId')).toBe('7');
    expect(showingRuleAllows([a(3), a(5), a(7)])).toBe(false);
    localStorage.setItem('seenAnnouncementIds', '[]');
    expect(showingRuleAllows([a(6)])).toBe(false);
    expect(showingRuleAllows([a(6), a(8)])).toBe(true);
    expect(localStorage.getItem('dontShowAnnouncementsAgain')).toBeNull();
    expect(showingRuleAllows([])).toBe(false);
  });

  it('keeps only the last 500 seen ids, old ones first, without duplicates', () => {
    markSeen(Array.from({ length: 498 }, (_, i) => a(i + 1)));
    markSeen([a(1), a(600), a(601), a(602)]);
    const ids = seen();
    expect(ids.length).toBe(500);
    expect(ids[0]).toBe(2);
    expect(ids.slice(-3)).toEqual([600, 601, 602]);
  });
});

describe('fetch', () => {
  it.each([
    ['a body that is not JSON', 'not json'],
    ['no list', { announcements: { id: 1 } }],
    ['a network failure', new Error('down')],
  ])('gives an empty list for %s', async (_what, body) => {
    served = body;
    expect(await fetchAnnouncements('http://admin', '')).toEqual([]);
  });

  it('adds the school code as a query parameter', async () => {
    served = { announcements: [a(1)] };
    expect(await fetchAnnouncements('http://admin', 'S 1&x')).toEqual([a(1)]);
    expect(requested).toEqual(['http://admin/api/announcements/active?school_code=S%201%26x']);
  });
});

function Host({ user, mode }: { user: UserRecord; mode: 'personal' | 'school' }) {
  const { list, open, close, neverAgain } = useAnnouncements(user, mode);
  return <AnnouncementsDialog open={open} announcements={list} onClose={close} onDontShowAgain={neverAgain} />;
}

const personalUser: UserRecord = { name: '이선생', mode: 'personal' };
const softNotify = (time?: string) => ({ client_action: { tavrine: { mode: 'soft-notify', message: '  새 버전이 나왔습니다\n업데이트해 주세요  ' } }, time });

async function loadAfterSignIn() {
  await act(async () => vi.advanceTimersByTime(1500));
  await act(async () => {});
  await act(async () => {});
}

describe('dialog', () => {
  it('shows the personal update notice once per created_at, with its line breaks, as text', async () => {
    vi.useFakeTimers();
    backend({ GetSchoolCode: '', GetSystemStatus: softNotify('2026-12-01T00:00:00Z') });
    served = { announcements: [a(1, { body: '<b>굵게</b>\n둘째 줄', level: 'critical' })] };
    localStorage.setItem('seenAnnouncementIds', '[1]');
    const view = render(<Host user={personalUser} mode="personal" />);
    await loadAfterSignIn();
    screen.getByText('새 버전 안내');
    screen.getByText('<b>굵게</b>\n둘째 줄', { normalizer: (t) => t });
    expect(document.querySelector('.ann-body b')).toBeNull();
    screen.getByText('중요');
    fireEvent.click(screen.getByRole('button', { name: '확인' }));
    expect(localStorage.getItem('softNotifySeenVersion')).toBe('2026-12-01T00:00:00Z');
    expect(seen()).toEqual([1, -1001]);

    view.unmount();
    render(<Host user={{ ...personalUser }} mode="personal" />);
    await loadAfterSignIn();
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('without a time in the status the notice shows at every load', async () => {
    vi.useFakeTimers();
    backend({ GetSchoolCode: '', GetSystemStatus: softNotify() });
    const view = render(<Host user={personalUser} mode="personal" />);
    await loadAfterSignIn();
    fireEvent.click(screen.getByRole('button', { name: '확인' }));
    view.unmount();
    render(<Host user={{ ...personalUser }} mode="personal" />);
    await loadAfterSignIn();
    screen.getByText('새 버전 안내');
  });

  it('"공지사항 다시 보기" opens the dialog even when empty; school mode asks for no update notice', async () => {
    backend({ GetSchoolCode: 'S9', GetSystemStatus: softNotify('t') });
    render(<Host user={{ name: '김교사', mode: 'school' }} mode="school" />);
    await act(async () => {
      window.dispatchEvent(new Event('open-announcements'));
    });
    await screen.findByText('표시할 공지사항이 없습니다.');
    expect(screen.queryByRole('button', { name: '다시 보지 않기' })).toBeNull();
    expect(requested[0]).toMatch(/\?school_code=S9$/);
    expect(screen.queryByText('새 버전 안내')).toBeNull();
  });

  it('takes the school code from a stored personal profile first', async () => {
    backend({ GetSchoolCode: 'FROM-SERVER', GetSystemStatus: {} });
    localStorage.setItem('personalProfile', JSON.stringify({ school_code: 'LOCAL' }));
    render(<Host user={personalUser} mode="personal" />);
    await act(async () => {
      window.dispatchEvent(new Event('open-announcements'));
    });
    await screen.findByRole('dialog');
    expect(requested[0]).toMatch(/\?school_code=LOCAL$/);
  });
});
