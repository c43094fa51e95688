import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { App } from '../../bridge';
import { ActivityLogPage } from './ActivityLogPage';
import { toast } from '../../testing/toastRecorder';

vi.mock('sonner', async () => (await import('../../testing/toastRecorder')).sonnerModule);

const entries = [
  { id: 2, action: 'student.update', resource_type: 'student', resource_id: 'abcdefgh', detail: '7번 김철수', created_at: '2025-03-02T01:00:00Z' },
  { id: 1, action: 'class.add', resource_type: 'class', resource_id: '2025_3_2', detail: '3학년 2반 (담임)', created_at: '2025-03-01T01:00:00Z' },
];

function unlock() {
  fireEvent.change(screen.getByPlaceholderText('로그인 비밀번호 입력'), { target: { value: 'pw' } });
  fireEvent.click(screen.getByRole('button', { name: '잠금 해제' }));
}

beforeEach(() => {
  localStorage.clear();
  localStorage.setItem('lastLoginIdentifier', '01012345678');
  const table = App as Record<string, unknown>;
  for (const k of Object.keys(table)) delete table[k];
  table.Login = vi.fn(async (_id: unknown, pw: unknown) => ({ success: pw === 'pw' }));
  App.GetActivityLog = vi.fn(async () => JSON.stringify(entries));
  App.OpenPrintHTML = vi.fn(async () => undefined);
});
afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

describe('activity log page', () => {
  it('stays locked on a wrong password and unlocks with the right one', async () => {
    render(<ActivityLogPage user={{ mode: 'school' }} />);
    fireEvent.change(screen.getByPlaceholderText('로그인 비밀번호 입력'), { target: { value: 'wrong' } });
    fireEvent.click(screen.getByRole('button', { name: '잠금 해제' }));
    await screen.findByText('비밀번호가 올바르지 않습니다.');
    expect(App.GetActivityLog).not.toHaveBeenCalled();
    unlock();
    await screen.findByText('7번 김*수');
    expect(App.Login).toHaveBeenLastCalledWith('01012345678', 'pw');
    expect(App.GetActivityLog).toHaveBeenCalledWith(2000);
    screen.getByText('ab****gh');
    expect(screen.queryByText(/김철수/)).toBeNull();
  });

  it('asks for an account when none is remembered', async () => {
    localStorage.clear();
    render(<ActivityLogPage user={{ mode: 'school' }} />);
    unlock();
    await screen.findByText('로그인 계정 정보를 찾을 수 없습니다. 다시 로그인해 주세요.');
  });

  it('prints the masked report and toasts the outcome', async () => {
    render(<ActivityLogPage user={{ mode: 'school' }} />);
    unlock();
    await screen.findByText('7번 김*수');
    fireEvent.click(screen.getByRole('button', { name: '인쇄 / PDF' }));
    await waitFor(() => expect(toast.success).toHaveBeenCalledWith('인쇄 페이지가 성공적으로 열렸습니다. (개인정보 마스킹 처리됨)'));
    const html = (App.OpenPrintHTML as ReturnType<typeof vi.fn>).mock.calls[0][0] as string;
    expect(html).toContain('7번 김*수');
    expect(html).not.toContain('김철수');

    (App.OpenPrintHTML as ReturnType<typeof vi.fn>).mockRejectedValueOnce('브라우저 열기 실패: no handler');
    fireEvent.click(screen.getByRole('button', { name: '인쇄 / PDF' }));
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith('인쇄 실패: 브라우저 열기 실패: no handler'));
  });

  it('exports only the shown entries as masked CSV', async () => {
    const blobs: Blob[] = [];
    URL.createObjectURL = vi.fn((b: Blob) => {
      blobs.push(b);
      return 'blob:x';
    }) as unknown as typeof URL.createObjectURL;
    URL.revokeObjectURL = vi.fn();
    render(<ActivityLogPage user={{ mode: 'school' }} />);
    unlock();
    await screen.findByText('7번 김*수');
    fireEvent.change(screen.getByPlaceholderText('작업/내용 검색'), { target: { value: '김철수' } });
    fireEvent.click(screen.getByRole('button', { name: 'Excel 내보내기' }));
    expect(toast.success).toHaveBeenCalledWith('Excel(CSV) 내보내기가 완료되었습니다. (개인정보 마스킹 처리됨)');
    const text = await new Promise<string>((resolve) => {
      const reader = new FileReader();
      reader.onload = () => resolve(String(reader.result));
      reader.readAsText(blobs[0]);
    });
    expect(text).toContain('7번 김*수');
    expect(text).not.toContain('담임');
  });

  it('shows the empty notice for an empty log', async () => {
    App.GetActivityLog = vi.fn(async () => '[]');
    render(<ActivityLogPage user={{ mode: 'school' }} />);
    unlock();
    await screen.findByText('조건에 일치하는 활동 기록이 없습니다.');
  });
});
