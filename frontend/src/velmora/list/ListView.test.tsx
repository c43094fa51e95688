import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { metaOptionsField } from '../editor/editorTypes';
import type { DraftRow, ReceivedEntry, SentDoc } from '../send/velmoraRecords';
import { ListView, type ListViewProps } from './ListView';
import { toasts } from '../../testing/toastRecorder';

vi.mock('sonner', async () => (await import('../../testing/toastRecorder')).sonnerModule);

const draft = (i: number): DraftRow => ({ id: `d${i}`, title: i === 11 ? '마지막 안내문' : `안내문 ${i}`, fields_json: '[]', updated_at: '2026-12-01T16:00:00Z', status: 'draft', created_at: '2026-12-01T16:00:00Z' });
const shared = JSON.stringify([metaOptionsField({ mergeSignatures: false, sharedSingleDoc: true })]);
const sent: SentDoc[] = [
  { id: 1, title: '현장학습 동의서 pdf', status: 'pending', created_at: '2026-12-02T00:00:00Z', fields_json: shared },
  { id: 2, title: '회수한 문서', status: 'recalled', created_at: '2026-12-02T00:00:00Z' },
  { id: 3, title: '완료된 문서', status: 'completed', created_at: '2026-12-02T00:00:00Z' },
  { id: 4, title: '서버 임시 문서', status: 'draft', created_at: '2026-12-02T00:00:00Z' },
];
const received: ReceivedEntry[] = [
  { id: 7, recipient_id: 7, title: '교무 회의 안건', status: 'pending', created_at: '2026-12-03T00:00:00Z', is_signed: false },
  { id: 8, recipient_id: 8, title: '회수된 안건', status: 'recalled', created_at: '2026-12-03T00:00:00Z' },
  { id: 9, recipient_id: 9, title: '서명한 안건', status: 'pending', created_at: '2026-12-03T00:00:00Z', is_signed: true },
];

function mount(over: Partial<ListViewProps> = {}) {
  const props: ListViewProps = {
    isTeacher: true,
    localDrafts: Array.from({ length: 11 }, (_, i) => draft(i + 1)),
    docs: sent,
    pendingDocs: received,
    onNewDoc: vi.fn(),
    onOpenAssetManager: vi.fn(),
    onResumeDraft: vi.fn(),
    onDelete: vi.fn(),
    onOpenStatus: vi.fn(),
    onResend: vi.fn(),
    onRecall: vi.fn(),
    onOpenSign: vi.fn(),
    ...over,
  };
  render(<ListView {...props} />);
  return props;
}

const column = (name: string) => within(screen.getByRole('region', { name }));

beforeEach(() => {
  toasts.length = 0;
});
afterEach(cleanup);

describe('the list view', () => {
  it('pages eleven drafts as ten and one, and typing a search returns every list to its first page', () => {
    const props = mount();
    const drafts = column('발송 전 문서');
    expect(drafts.getAllByText('내 PC 임시보관')).toHaveLength(10);
    drafts.getByText('1 / 2');
    expect(drafts.getByRole('button', { name: '이전' })).toHaveProperty('disabled', true);
    fireEvent.click(drafts.getByRole('button', { name: '다음' }));
    expect(drafts.getAllByText('내 PC 임시보관')).toHaveLength(1);
    drafts.getByText('마지막 안내문');
    drafts.getByText('2026. 12. 2.');
    expect(drafts.getByRole('button', { name: '다음' })).toHaveProperty('disabled', true);

    fireEvent.change(screen.getByPlaceholderText('모든 문서 제목 통합 검색...'), { target: { value: '안내문' } });
    drafts.getByText('1 / 2');
    expect(drafts.getAllByText('내 PC 임시보관')).toHaveLength(10);
    fireEvent.change(screen.getByPlaceholderText('모든 문서 제목 통합 검색...'), { target: { value: '마지막' } });
    expect(drafts.getAllByText('내 PC 임시보관')).toHaveLength(1);
    expect(drafts.queryByRole('navigation')).toBeNull();
    expect(column('받은 문서').queryAllByRole('article')).toHaveLength(0);
    fireEvent.change(screen.getByPlaceholderText('모든 문서 제목 통합 검색...'), { target: { value: 'PDF' } });
    expect(column('발송한 문서').getAllByRole('article').map((c) => c.querySelector('.vm-card-title')!.textContent)).toEqual(['현장학습 동의서 pdf']);
    fireEvent.change(screen.getByPlaceholderText('모든 문서 제목 통합 검색...'), { target: { value: '마지막' } });
    fireEvent.click(drafts.getByRole('button', { name: '이어서 작성하기' }));
    expect(props.onResumeDraft).toHaveBeenCalledWith(draft(11));
  });

  it('shows sent documents but server drafts, with their tags and buttons', () => {
    const props = mount();
    const list = column('발송한 문서');
    const cards = list.getAllByRole('article');
    expect(cards.map((c) => c.querySelector('.vm-card-title')!.textContent)).toEqual(['현장학습 동의서 pdf', '회수한 문서', '완료된 문서']);
    within(cards[0]).getByText('한 문서에 받기');
    within(cards[0]).getByText('pending');
    within(cards[1]).getByText('회수됨');
    expect(within(cards[1]).getByRole('button', { name: '회수 완료' })).toHaveProperty('disabled', true);
    within(cards[2]).getByRole('button', { name: '진행 완료' });
    fireEvent.click(within(cards[0]).getByRole('button', { name: '진행현황 보기' }));
    expect(props.onOpenStatus).toHaveBeenCalledWith(sent[0]);
    fireEvent.click(within(cards[0]).getByRole('button', { name: '삭제' }));
    expect(props.onDelete).toHaveBeenCalledWith(1, true, false);
  });

  it('opens received entries to sign, refuses recalled ones, and shows only them to other users', () => {
    const props = mount({ isTeacher: false });
    expect(screen.queryByRole('region', { name: '발송 전 문서' })).toBeNull();
    expect(screen.queryByRole('button', { name: /새 문서 작성/ })).toBeNull();
    const cards = column('받은 문서').getAllByRole('article');
    expect(cards.map((c) => c.querySelector('.vm-tag')!.textContent)).toEqual(['서명필요', '발신자 회수', '서명완료']);
    expect(cards[1].className).toContain('vm-card-dim');
    fireEvent.click(within(cards[1]).getByRole('button', { name: '회수됨' }));
    expect(toasts).toEqual([['error', '발신자가 회수한 문서입니다.']]);
    expect(props.onOpenSign).not.toHaveBeenCalled();
    fireEvent.click(within(cards[2]).getByRole('button', { name: '작성 내용 확인' }));
    fireEvent.click(within(cards[0]).getByRole('button', { name: '문서 확인 및 서명' }));
    expect(props.onOpenSign).toHaveBeenCalledTimes(2);
    fireEvent.click(within(cards[0]).getByRole('button', { name: '삭제' }));
    expect(props.onDelete).toHaveBeenCalledWith(7, false, false);
  });
});
