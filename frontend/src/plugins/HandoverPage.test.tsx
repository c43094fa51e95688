import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fetchRouter } from '../testing/fetchRouter';
import { backend, resetBackend } from '../testing/recordingBackend';
import { toastTexts, toasts } from '../testing/toastRecorder';
import { HandoverPage } from './HandoverPage';

vi.mock('sonner', async () => (await import('../testing/toastRecorder')).sonnerModule);

const kReceived = '/api/plugins/schooladmin/handovers/received';
const received = [
  { id: 7, task_name: '정보부 부장 업무', from_user_id: '1a2b3c4d-5e6f-7a8b-9c0d-112233445566', is_confirmed: false, created_at: '2026-03-01T16:00:00Z' },
  { id: 6, task_name: '방과후 담당', is_confirmed: true, created_at: '2026-02-20T01:00:00Z' },
];

beforeEach(() => {
  resetBackend();
  backend({ GetToken: '' });
  toasts.length = 0;
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe('work handovers', () => {
  it('lists received handovers with the short sender id and the local date; only unconfirmed rows can be confirmed', async () => {
    const router = fetchRouter({
      [`GET ${kReceived}`]: () => [200, received],
      'PUT /api/plugins/schooladmin/handovers/7/confirm': () => [200, {}],
    });
    render(<HandoverPage role="derezor" />);
    await screen.findByText('정보부 부장 업무');
    screen.getByText('선생님 (ID: 1a2b3c4d)');
    screen.getByText('선생님 (ID: )');
    // 16:00 UTC is the next morning in Korea.
    screen.getByText('2026. 3. 2.');
    expect(screen.getByText('미확인').className).toContain('warning');
    expect(screen.getByText('확인 완료').className).toContain('active');
    const confirmButtons = screen.getAllByRole('button', { name: '확인' });
    expect(confirmButtons).toHaveLength(1);

    fireEvent.click(confirmButtons[0]);
    await waitFor(() => expect(toastTexts()).toContain('인수인계를 확인했습니다.'));
    await waitFor(() => expect(router.sent('GET', kReceived)).toHaveLength(2));
  });

  it('refuses a handover without a receiver or a task before any request, then sends the fields as typed', async () => {
    const router = fetchRouter({
      [`GET ${kReceived}`]: () => [200, []],
      'POST /api/plugins/schooladmin/handovers': () => [201, {}],
    });
    render(<HandoverPage />);
    await screen.findByText('수신된 업무가 없습니다.');
    fireEvent.click(screen.getByRole('button', { name: '업무 인계하기' }));
    fireEvent.change(screen.getByLabelText('업무명'), { target: { value: '정보부 부장 업무' } });
    fireEvent.click(screen.getByRole('button', { name: '발송하기' }));
    expect(toastTexts()).toEqual(['업무명과 수신자를 입력해주세요.']);
    expect(router.sent('POST', '/api/plugins/schooladmin/handovers')).toHaveLength(0);
    await act(async () => {}); // the refused press has ended

    fireEvent.change(screen.getByLabelText('후임자 ID (UUID)'), { target: { value: 'u-2' } });
    fireEvent.change(screen.getByLabelText('상세 인계 내용'), { target: { value: ' 폴더 위치: D:\\정보부 ' } });
    fireEvent.click(screen.getByRole('button', { name: '발송하기' }));
    await waitFor(() => expect(toastTexts()).toContain('인수인계서가 발송되었습니다.'));
    expect(router.sent('POST', '/api/plugins/schooladmin/handovers')[0].body).toEqual({
      to_user_id: 'u-2',
      task_name: '정보부 부장 업무',
      content: ' 폴더 위치: D:\\정보부 ',
    });
    expect(screen.queryByRole('dialog')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: '업무 인계하기' }));
    expect(screen.getByLabelText('업무명')).toHaveProperty('value', '');
  });

  it.each([
    ['an error status keeps the dialog silently', () => [400, {}] as [number, unknown], []],
    ['an unreachable server says so', () => new Error('down'), ['발송 실패']],
  ])('sending: %s', async (_, reply, texts) => {
    fetchRouter({ [`GET ${kReceived}`]: () => [200, []], 'POST /api/plugins/schooladmin/handovers': reply });
    render(<HandoverPage />);
    fireEvent.click(screen.getByRole('button', { name: '업무 인계하기' }));
    fireEvent.change(screen.getByLabelText('후임자 ID (UUID)'), { target: { value: 'nobody' } });
    fireEvent.change(screen.getByLabelText('업무명'), { target: { value: '업무' } });
    fireEvent.click(screen.getByRole('button', { name: '발송하기' }));
    await waitFor(() => expect(screen.getByRole('button', { name: '발송하기' })).toHaveProperty('disabled', false));
    await new Promise((r) => setTimeout(r, 10));
    expect(toastTexts()).toEqual(texts);
    expect(screen.getByLabelText('업무명')).toHaveProperty('value', '업무');
  });

  it('reloads the received list when its tab shows again; the evaluation tab is locked', async () => {
    const router = fetchRouter({ [`GET ${kReceived}`]: () => [200, received] });
    const { rerender } = render(<HandoverPage role="derezor" />);
    await waitFor(() => expect(router.sent('GET', kReceived)).toHaveLength(1));
    fireEvent.click(screen.getByRole('tab', { name: '다면평가 관리' }));
    screen.getByText('보안 자료함');
    expect(screen.queryByRole('button', { name: '위원 지정 및 설정' })).toBeNull();
    rerender(<HandoverPage role="admin" />);
    screen.getByRole('button', { name: '위원 지정 및 설정' });
    fireEvent.click(screen.getByRole('tab', { name: '업무 인수인계' }));
    await waitFor(() => expect(router.sent('GET', kReceived)).toHaveLength(2));
    await screen.findByText('정보부 부장 업무');
  });
});
