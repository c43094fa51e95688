import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fetchRouter } from '../testing/fetchRouter';
import { backend, resetBackend } from '../testing/recordingBackend';
import { alertExpiry, StudentAlertsPage } from './StudentAlertsPage';

interface Shown {
  kind: string;
  text: string;
  options?: { duration?: number; action?: { label: string; onClick(): void } };
}
const shown = vi.hoisted(() => [] as Shown[]);
vi.mock('sonner', () => {
  const record = (kind: string) => (text: string, options?: Shown['options']) => shown.push({ kind, text, options });
  return { toast: Object.assign(record('plain'), { success: record('success'), error: record('error'), warning: record('warning') }) };
});

const alerts = [
  { id: 4, title: '하교 시간 폭우 주의', content: '우산을 챙기세요', category: 'safety', created_at: '2026-05-10T01:00:00Z', is_active: true },
  { id: 3, title: '운동회 안내', content: '', category: 'event', created_at: '2026-05-01T01:00:00Z', is_active: false },
];

function school(list = alerts) {
  return fetchRouter({
    'GET /api/plugins/studentalert': () => [200, list],
    'POST /api/plugins/studentalert': () => [201, {}],
    'DELETE /api/plugins/studentalert/4': () => [200, {}],
  });
}

beforeEach(() => {
  resetBackend();
  backend({ GetToken: '' });
  localStorage.clear();
  shown.length = 0;
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe('student alerts', () => {
  it.each([
    ['23:30 expires at 23:30 the next day', '2026-05-10T23:30:00+09:00', '2026-05-11T14:30:00.000Z'],
    ['the last day of a month', '2026-05-31T08:00:00+09:00', '2026-05-31T23:00:00.000Z'],
  ])('an alert sent at %s', (_, sent, expires) => {
    expect(alertExpiry(new Date(sent))).toBe(expires);
  });

  it('lists the alerts and sends a new one with its expiry, then reloads', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-05-10T23:30:00+09:00'));
    const router = school();
    render(<StudentAlertsPage />);
    await screen.findByText('하교 시간 폭우 주의');
    expect(screen.getByText('SAFETY').className).toContain('plugin-category-safety');
    screen.getByText('활성 (학생웹 노출중)');
    screen.getByText('마감됨');

    fireEvent.click(screen.getByRole('button', { name: '+ 긴급/공지 알림톡 발송' }));
    fireEvent.change(screen.getByLabelText('알림 제목'), { target: { value: '   ' } });
    fireEvent.click(screen.getByRole('button', { name: '발송' }));
    expect(shown.map((s) => s.text)).toContain('제목을 입력하세요');
    expect(router.sent('POST', '/api/plugins/studentalert')).toHaveLength(0);
    await act(async () => {}); // the refused press has ended

    fireEvent.change(screen.getByLabelText('알림 제목'), { target: { value: '체육복 지참' } });
    fireEvent.change(screen.getByLabelText('분류'), { target: { value: 'event' } });
    fireEvent.click(screen.getByRole('button', { name: '발송' }));
    await waitFor(() => expect(shown.map((s) => s.text)).toContain('알림이 발송되었습니다.'));
    const post = router.sent('POST', '/api/plugins/studentalert')[0];
    expect(post.url).toBe('/bridge/relay/school/api/plugins/studentalert');
    expect(post.headers.get('Authorization')).toBe('Bearer');
    expect(post.body).toEqual({ title: '체육복 지참', content: '', category: 'event', expires_at: '2026-05-11T14:30:00.000Z' });
    await waitFor(() => expect(router.sent('GET', '/api/plugins/studentalert')).toHaveLength(2));
    expect(screen.queryByRole('dialog')).toBeNull();
    // Opened again, the dialog starts empty with "general".
    fireEvent.click(screen.getByRole('button', { name: '+ 긴급/공지 알림톡 발송' }));
    expect(screen.getByLabelText('분류')).toHaveProperty('value', 'general');
    expect(screen.getByLabelText('알림 제목')).toHaveProperty('value', '');
  });

  it('deletes only through the toast button; a toast left to time out deletes nothing', async () => {
    const router = school();
    render(<StudentAlertsPage />);
    await screen.findByText('하교 시간 폭우 주의');
    fireEvent.click(screen.getAllByRole('button', { name: '삭제' })[0]);
    const ask = shown.find((s) => s.text === '알림을 삭제하시겠습니까?');
    expect(ask?.options?.duration).toBe(5000);
    expect(ask?.options?.action?.label).toBe('삭제');
    await new Promise((r) => setTimeout(r, 30));
    expect(router.sent('DELETE', '/api/plugins/studentalert/4')).toHaveLength(0);

    ask!.options!.action!.onClick();
    await waitFor(() => expect(shown.map((s) => s.text)).toContain('삭제되었습니다.'));
    expect(router.sent('DELETE', '/api/plugins/studentalert/4')).toHaveLength(1);
    await waitFor(() => expect(router.sent('GET', '/api/plugins/studentalert')).toHaveLength(2));
  });

  it('tells when the server cannot be reached and keeps the dialog', async () => {
    fetchRouter({ 'GET /api/plugins/studentalert': () => [200, null], 'POST /api/plugins/studentalert': () => new Error('down') });
    render(<StudentAlertsPage />);
    await screen.findByText('발송된 앱 푸시 알림 내역이 없습니다.');
    fireEvent.click(screen.getByRole('button', { name: '+ 긴급/공지 알림톡 발송' }));
    fireEvent.change(screen.getByLabelText('알림 제목'), { target: { value: '급식 변경' } });
    fireEvent.click(screen.getByRole('button', { name: '발송' }));
    await waitFor(() => expect(shown.map((s) => s.text)).toContain('서버에 연결할 수 없습니다.'));
    expect(screen.getByLabelText('알림 제목')).toHaveProperty('value', '급식 변경');
  });
});
