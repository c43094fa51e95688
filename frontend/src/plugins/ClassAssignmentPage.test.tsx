import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fetchRouter } from '../testing/fetchRouter';
import { backend, resetBackend } from '../testing/recordingBackend';
import { toasts } from '../testing/toastRecorder';
import { ClassAssignmentPage } from './ClassAssignmentPage';

vi.mock('sonner', async () => (await import('../testing/toastRecorder')).sonnerModule);

const sessions = [
  { id: 7, title: '2026학년도 신입생 반편성', target_grade: 1, status: 'collecting', created_at: '2026-03-02T00:00:00Z' },
  { id: 8, title: '3학년 반편성', target_grade: 3, status: 'completed', created_at: '2026-03-03T00:00:00Z' },
  { id: 9, title: '5학년 반편성', target_grade: 5, status: 'assigning', created_at: '2026-03-04T00:00:00Z' },
];

beforeEach(() => {
  resetBackend();
  backend({ GetToken: '' });
  localStorage.clear();
  toasts.length = 0;
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe('class-assignment sessions', () => {
  it('shows the states and accepts blanks as a title', async () => {
    const router = fetchRouter({
      'GET /api/plugins/classmgmt/sessions': () => [200, sessions],
      'POST /api/plugins/classmgmt/sessions': () => [201, {}],
    });
    render(<ClassAssignmentPage />);
    await screen.findByText('요청 수집 중');
    screen.getByText('배정 완료');
    screen.getByText('분석 중');

    fireEvent.click(screen.getByRole('button', { name: '새 세션 생성' }));
    fireEvent.click(screen.getByRole('button', { name: '생성하기' }));
    expect(toasts).toContainEqual(['error', '제목을 입력해주세요.']);
    await act(async () => {}); // the refused press has ended
    fireEvent.change(screen.getByLabelText('세션 제목'), { target: { value: '   ' } });
    fireEvent.change(screen.getByLabelText('대상 학년'), { target: { value: '4' } });
    fireEvent.click(screen.getByRole('button', { name: '생성하기' }));
    await waitFor(() => expect(toasts).toContainEqual(['success', '반편성 세션이 생성되었습니다.']));
    const post = router.sent('POST', '/api/plugins/classmgmt/sessions')[0];
    expect(post.body).toEqual({ title: '   ', target_grade: 4 });
    // Through the request module: no bearer header without a token.
    expect(post.headers.has('Authorization')).toBe(false);
    await waitFor(() => expect(router.sent('GET', '/api/plugins/classmgmt/sessions')).toHaveLength(2));
  });

  it('runs one AI assignment at a time and shows the suggestion in a message box', async () => {
    let finish: (answer: [number, unknown]) => void = () => {};
    const router = fetchRouter({
      'GET /api/plugins/classmgmt/sessions': () => [200, sessions],
      'POST /api/plugins/classmgmt/sessions/7/auto-assign': () => new Promise((resolve) => (finish = resolve)),
      'POST /api/plugins/classmgmt/sessions/8/auto-assign': () => [200, { suggestion: 'x' }],
    });
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
    render(<ClassAssignmentPage />);
    await screen.findByText('요청 수집 중');
    const buttons = screen.getAllByRole('button', { name: 'AI 배정 실행' });
    fireEvent.click(buttons[0]);
    fireEvent.click(buttons[0]);
    fireEvent.click(buttons[1]);
    await waitFor(() => expect(screen.getAllByRole('button', { name: '분석 중...' })).toHaveLength(3));
    expect(screen.getAllByRole('button', { name: '분석 중...' }).every((b) => (b as HTMLButtonElement).disabled)).toBe(true);
    finish([200, { suggestion: '1반: 김하늘, 이바다\n2반: 박구름' }]);
    await waitFor(() => expect(alert).toHaveBeenCalledWith('AI 분석 결과:\n1반: 김하늘, 이바다\n2반: 박구름'));
    expect(toasts).toContainEqual(['success', 'AI 시뮬레이션 완료!']);
    expect(router.requests.filter((r) => r.path.endsWith('/auto-assign'))).toHaveLength(1);
    expect(router.sent('GET', '/api/plugins/classmgmt/sessions')).toHaveLength(1);
    expect(screen.getAllByRole('button', { name: 'AI 배정 실행' })).toHaveLength(3);
  });
});
