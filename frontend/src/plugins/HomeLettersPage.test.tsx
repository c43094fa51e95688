import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fetchRouter } from '../testing/fetchRouter';
import { backend, resetBackend } from '../testing/recordingBackend';
import { toasts } from '../testing/toastRecorder';
import { HomeLettersPage } from './HomeLettersPage';

vi.mock('sonner', async () => (await import('../testing/toastRecorder')).sonnerModule);

const letters = [
  { id: 2, type: 'survey', title: '방과후 수요 조사', content: '희망 강좌를 골라 주세요', is_required: true, created_at: '2026-05-02T00:00:00Z' },
  { id: 1, type: 'consent', title: '체험학습 동의서', content: '서명 후 제출', is_required: false, created_at: '2026-05-01T00:00:00Z' },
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

const openDialog = () => {
  fireEvent.click(screen.getByRole('button', { name: '+ 새 가정통신문 작성' }));
  return screen.getByRole('dialog', { name: '새 가정통신문 작성' });
};

describe('home letters', () => {
  it('lists the letters with their badges and sends a new one without targets', async () => {
    let sentOnce = false;
    const router = fetchRouter({
      'GET /api/plugins/gatong': () => [200, sentOnce ? [{ id: 3, type: 'notice', title: '학부모 상담 주간', content: '일정 안내' }, ...letters] : letters],
      'POST /api/plugins/gatong': () => {
        sentOnce = true;
        return [201, {}];
      },
    });
    render(<HomeLettersPage />);
    screen.getByText('로딩 중...');
    const survey = (await screen.findByText('방과후 수요 조사')).closest('li') as HTMLElement;
    within(survey).getByText('설문');
    within(survey).getByText('제출 필수');
    const consent = screen.getByText('체험학습 동의서').closest('li') as HTMLElement;
    within(consent).getByText('통신문');
    expect(within(consent).queryByText('제출 필수')).toBeNull();

    let dialog = openDialog();
    fireEvent.change(within(dialog).getByLabelText('유형'), { target: { value: 'survey' } });
    fireEvent.change(within(dialog).getByLabelText('제목'), { target: { value: '학부모 상담 주간' } });
    fireEvent.change(within(dialog).getByLabelText('내용'), { target: { value: '일정 안내' } });
    fireEvent.click(within(dialog).getByLabelText('학부모/학생 응답 필수'));
    fireEvent.click(within(dialog).getByRole('button', { name: '발송하기' }));
    await screen.findByText('학부모 상담 주간');
    const post = router.sent('POST', '/api/plugins/gatong')[0];
    expect(post.url).toBe('/bridge/relay/school/api/plugins/gatong');
    expect(post.headers.get('Authorization')).toBe('Bearer');
    expect(post.headers.get('Content-Type')).toBe('application/json');
    expect(post.body).toEqual({ title: '학부모 상담 주간', content: '일정 안내', type: 'survey', is_required: true, targets: [] });
    expect(router.sent('GET', '/api/plugins/gatong')[0].headers.get('Authorization')).toBe('Bearer');

    // Title and content are emptied; the type and the box keep their values.
    dialog = openDialog();
    expect(within(dialog).getByLabelText('제목')).toHaveProperty('value', '');
    expect(within(dialog).getByLabelText('유형')).toHaveProperty('value', 'survey');
    expect(within(dialog).getByLabelText('학부모/학생 응답 필수')).toHaveProperty('checked', true);
  });

  it('keeps the dialog and its text when the send is refused, and on cancel', async () => {
    fetchRouter({ 'GET /api/plugins/gatong': () => [200, null], 'POST /api/plugins/gatong': () => [500, { error: 'x' }] });
    render(<HomeLettersPage />);
    await screen.findByText('발송된 가정통신문이 없습니다.');
    let dialog = openDialog();
    fireEvent.change(within(dialog).getByLabelText('제목'), { target: { value: '급식 안내' } });
    fireEvent.change(within(dialog).getByLabelText('내용'), { target: { value: '5월 식단' } });
    fireEvent.click(within(dialog).getByRole('button', { name: '발송하기' }));
    await waitFor(() => expect(toasts).toContainEqual(['error', '발송 실패']));
    expect(within(dialog).getByLabelText('제목')).toHaveProperty('value', '급식 안내');
    fireEvent.click(within(dialog).getByRole('button', { name: '취소' }));
    dialog = openDialog();
    expect(within(dialog).getByLabelText('내용')).toHaveProperty('value', '5월 식단');
  });
});
