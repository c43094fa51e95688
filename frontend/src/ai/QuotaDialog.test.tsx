import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { kStoppedNotice, kSwitchedToLocalNotice, notifySwitchedToLocal, QuotaDialog } from './QuotaDialog';
import { toast } from '../testing/toastRecorder';

vi.mock('sonner', async () => (await import('../testing/toastRecorder')).sonnerModule);

afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

function renderOpen() {
  const onClose = vi.fn();
  const onSwitchToLocal = vi.fn(() => expect(onClose).not.toHaveBeenCalled());
  render(<QuotaDialog open onClose={onClose} onSwitchToLocal={onSwitchToLocal} />);
  return { onClose, onSwitchToLocal };
}

describe('quota dialog', () => {
  it('renders nothing while closed', () => {
    render(<QuotaDialog open={false} onClose={vi.fn()} onSwitchToLocal={vi.fn()} />);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('shows the title and body, closes on the backdrop, the close button and Escape but not inside', () => {
    const { onClose, onSwitchToLocal } = renderOpen();
    screen.getByText('일일 할당량/예산 초과');
    screen.getByText(/오늘 제공된 클라우드 AI 할당량\/예산이 모두 소진되었습니다/);
    fireEvent.click(screen.getByRole('dialog'));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(screen.getByRole('dialog'));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(document.querySelector('.quota-backdrop')!);
    fireEvent.click(screen.getByRole('button', { name: '닫기' }));
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(3);
    expect(onSwitchToLocal).not.toHaveBeenCalled();
  });

  it('the local choice switches first, then closes', () => {
    const { onClose, onSwitchToLocal } = renderOpen();
    fireEvent.click(screen.getByRole('button', { name: /로컬 AI/ }));
    expect(onSwitchToLocal).toHaveBeenCalledTimes(1);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('the stop choice tells the teacher and closes without switching', () => {
    const { onClose, onSwitchToLocal } = renderOpen();
    fireEvent.click(screen.getByRole('button', { name: /작업 중단/ }));
    expect(toast.info).toHaveBeenCalledWith(kStoppedNotice);
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(onSwitchToLocal).not.toHaveBeenCalled();
  });

  it("the root's switch handler shows the success notice", () => {
    notifySwitchedToLocal();
    expect(toast.success).toHaveBeenCalledWith(kSwitchedToLocalNotice);
  });
});
