import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { toastTexts } from '../../testing/toastRecorder';
import { RecurringList } from './RecurringList';

vi.mock('sonner', async () => (await import('../../testing/toastRecorder')).sonnerModule);

afterEach(() => {
  cleanup();
  localStorage.clear();
});

describe('the recurring-send list', () => {
  it('names each schedule and cancels one from local storage', () => {
    localStorage.setItem(
      'local_recurring_velmoras',
      JSON.stringify([
        { id: 'recur_1', templateId: 'd-1', title: '출석 확인', recurrenceType: 'daily', nextSendTime: '2026-12-17T05:00:00Z' },
        { id: 'recur_2', templateId: 'tpl_doc_9', title: '주간 점검', recurrenceType: 'weekly', nextSendTime: '2026-12-21T05:00:00Z' },
      ]),
    );
    render(<RecurringList />);
    screen.getByText('정기 수집: 매일 발송');
    screen.getByText('정기 수집: 매주 월요일 발송');
    screen.getByText(/양식 ID: tpl_doc_9 \| 다음 전송: 2026\. 12\. 21\./);
    fireEvent.click(screen.getAllByRole('button', { name: '스케줄 취소' })[0]);
    expect(toastTexts()).toEqual(['정기 발송 스케줄이 해제되었습니다.']);
    expect(JSON.parse(localStorage.getItem('local_recurring_velmoras')!).map((r: { id: string }) => r.id)).toEqual(['recur_2']);
    expect(screen.queryByText('정기 수집: 매일 발송')).toBeNull();
  });

  it('says when there is none', () => {
    render(<RecurringList />);
    screen.getByText('등록된 정기 서명 수집 스케줄이 없습니다. 발송 시 주기를 설정하세요.');
  });
});
