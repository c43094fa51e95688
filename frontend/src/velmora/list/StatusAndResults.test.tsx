import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { metaOptionsField, type Field } from '../editor/editorTypes';
import type { EditorParts } from '../editor/editorParts';
import type { Recipient, SentDoc } from '../send/velmoraRecords';
import { ResultViewer } from './ResultViewer';
import { StatusDialog } from './StatusDialog';
import type { ResultData } from './resultPages';
import { toastTexts, toasts } from '../../testing/toastRecorder';

vi.mock('sonner', async () => (await import('../../testing/toastRecorder')).sonnerModule);

const parts: EditorParts = {
  PageImage: ({ pageRef }) => <img alt={`page ${pageRef}`} />,
  StrokePreview: ({ data, overlay }) => <div data-testid="stroke-preview" data-overlay={String(overlay)} data-strokes={data} />,
};

const field = (id: string, extra: Partial<Field>): Field => ({ id, type: 'text', x: 10, y: 10, width: 200, height: 50, label: '', ...extra });
const recipient = (id: number, name: string, signed: boolean, fields: Field[] | string = []): Recipient => ({
  id,
  user: { name, role: 'derezor' },
  is_signed: signed,
  signed_at: signed ? '2026-12-16T01:30:00Z' : undefined,
  form_data_json: typeof fields === 'string' ? fields : JSON.stringify(fields),
});
const doc = (merge: boolean, over: Partial<SentDoc> = {}): SentDoc => ({
  id: 31,
  title: '현장학습 동의서',
  status: 'pending',
  created_at: '2026-12-01T00:00:00Z',
  fields_json: JSON.stringify([metaOptionsField({ mergeSignatures: merge, sharedSingleDoc: false })]),
  ...over,
});

beforeEach(() => {
  toasts.length = 0;
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('the status view', () => {
  it('lists recipients with their signing time and offers no bulk button while one has not signed', async () => {
    const fetchStatus = vi.fn(async () => [recipient(1, '김하늘', true), recipient(2, '박서준', false)]);
    render(<StatusDialog doc={doc(true)} onClose={() => {}} onOpenResult={() => {}} fetchStatus={fetchStatus} />);
    await screen.findByText('김하늘');
    screen.getByText(/서명 완료: 2026\. 12\. 16\. .*10:30:00/);
    screen.getByText('서명 대기 중');
    expect(screen.getAllByRole('button', { name: '결과 확인' })).toHaveLength(1);
    expect(screen.queryByRole('button', { name: '한 페이지로 보기' })).toBeNull();
    expect(screen.queryByRole('button', { name: '모두 한 번에 인쇄' })).toBeNull();
  });

  it.each([
    [true, '한 페이지로 보기', true],
    [false, '모두 한 번에 인쇄', false],
  ])('with every recipient signed and the merge option %s offers "%s"', async (merge, button, merged) => {
    const list = [recipient(1, '김하늘', true), recipient(2, '박서준', true)];
    const onOpenResult = vi.fn();
    const pages = JSON.stringify(['data:image/webp;base64,AAAA', 'data:image/webp;base64,BBBB']);
    render(<StatusDialog doc={doc(merge, { background_images_json: pages })} onClose={() => {}} onOpenResult={onOpenResult} fetchStatus={async () => list} />);
    fireEvent.click(await screen.findByRole('button', { name: button }));
    await waitFor(() => expect(onOpenResult).toHaveBeenCalled());
    expect(onOpenResult.mock.calls[0][0]).toMatchObject({ bulk: true, merged, userRecipients: list, pageImages: ['AAAA', 'BBBB'] });
    expect(toastTexts()).toEqual(['일괄 인쇄 뷰어를 엽니다...']);
  });

  it('"결과 확인" reads the pages of a listed document without them and closes the status view', async () => {
    const onOpenResult = vi.fn();
    const onClose = vi.fn();
    const form = [field('field_1', { value: '참석' })];
    const fetchDoc = vi.fn(async () => ({ ...doc(false), background_url: 'data:image/png;base64,CCCC' }));
    render(<StatusDialog doc={doc(false)} onClose={onClose} onOpenResult={onOpenResult} fetchStatus={async () => [recipient(1, '김하늘', true, form)]} fetchDoc={fetchDoc} />);
    fireEvent.click(await screen.findByRole('button', { name: '결과 확인' }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(fetchDoc).toHaveBeenCalledWith(31);
    expect(onOpenResult.mock.calls[0][0]).toMatchObject({ fields: form, pageImages: ['CCCC'], userRecipient: { id: 1 } });
  });

  it('keeps the status view open and says so when the document cannot be read', async () => {
    const onClose = vi.fn();
    render(<StatusDialog doc={doc(false)} onClose={onClose} onOpenResult={() => {}} fetchStatus={async () => [recipient(1, '김하늘', true)]} fetchDoc={async () => Promise.reject(new Error('offline'))} />);
    fireEvent.click(await screen.findByRole('button', { name: '결과 확인' }));
    await waitFor(() => expect(toastTexts()).toEqual(['결과를 불러오지 못했습니다.']));
    expect(onClose).not.toHaveBeenCalled();
  });

  it('shows an empty list when the recipients cannot be read', async () => {
    render(<StatusDialog doc={doc(false)} onClose={() => {}} onOpenResult={() => {}} fetchStatus={async () => Promise.reject(new Error('x'))} />);
    await waitFor(() => expect(document.querySelector('.vm-status-list')).not.toBeNull());
    expect(screen.queryAllByRole('listitem')).toHaveLength(0);
  });
});

describe('the result viewer', () => {
  const pages = JSON.stringify(['data:image/webp;base64,AAAA', 'data:image/webp;base64,BBBB']);
  const strokes = JSON.stringify([{ points: [{ x: 1, y: 1 }, { x: 9, y: 9 }], size: 3, isEraser: false }]);
  const signers = [
    recipient(1, '김하늘', true, [field('field_1', { value: '참석' })]),
    recipient(2, '박서준', true, [field('field_2', { type: 'signature', signatureData: strokes })]),
    recipient(3, '이서연', true, '{broken'),
  ];

  it('merges three recipients into one block tagged with their count', () => {
    const data: ResultData = { doc: doc(true, { background_images_json: pages }), pageImages: [], bulk: true, merged: true, userRecipients: signers };
    render(<ResultViewer data={data} parts={parts} onClose={() => {}} />);
    screen.getByText('현장학습 동의서 - 결과 확인');
    const blocks = document.querySelectorAll('.vm-result-block');
    expect(blocks).toHaveLength(1);
    screen.getByText('통합 결과 페이지 (3명 병합됨)');
    expect((blocks[0] as HTMLElement).style.height).toBe('2262px');
    expect(within(blocks[0] as HTMLElement).getAllByRole('img').map((i) => i.getAttribute('alt'))).toEqual([
      'page data:image/webp;base64,AAAA',
      'page data:image/webp;base64,BBBB',
    ]);
    screen.getByText('참석');
    expect(screen.getByTestId('stroke-preview').dataset.overlay).toBe('false');
  });

  it('gives each recipient a block of its own; an unreadable form shows the pages without fields', () => {
    const data: ResultData = { doc: doc(false, { background_images_json: pages }), pageImages: [], bulk: true, merged: false, userRecipients: signers };
    render(<ResultViewer data={data} parts={parts} onClose={() => {}} />);
    const items = [...document.querySelectorAll('.vm-result-item')];
    expect(items.map((i) => i.querySelector('.vm-result-tag')!.textContent)).toEqual(['작성자: 김하늘 (derezor)', '작성자: 박서준 (derezor)', '작성자: 이서연 (derezor)']);
    expect(items.map((i) => i.querySelectorAll('.vm-result-field').length)).toEqual([1, 1, 0]);
    expect(items[2].querySelectorAll('.vm-page')).toHaveLength(2);
  });

  it.each([
    ['a JSON array in background_url', { background_url: '["data:a","data:b"]' }, [], ['data:a', 'data:b'], null],
    ['the pages given', { background_url: '' }, ['XXXX'], ['XXXX'], null],
    ['one bare background', { background_url: 'QkFTRTY0' }, [], [], 'data:image/webp;base64,QkFTRTY0'],
    ['one address', { background_url: 'http://127.0.0.1:5200/p.png' }, [], [], 'http://127.0.0.1:5200/p.png'],
  ])('lays out %s', (_name, over, pageImages, expected, background) => {
    const data: ResultData = { doc: doc(false, over), pageImages, fields: [] };
    render(<ResultViewer data={data} parts={parts} onClose={() => {}} />);
    expect([...document.querySelectorAll('.vm-page img')].map((i) => i.getAttribute('alt')!.replace('page ', ''))).toEqual(expected);
    expect(document.querySelector('.vm-background')?.getAttribute('src') ?? null).toBe(background);
  });

  it('prints after 500 ms and reports a failing print', () => {
    vi.useFakeTimers();
    const print = vi.spyOn(window, 'print').mockImplementation(() => {
      throw new Error('인쇄 장치 없음');
    });
    render(<ResultViewer data={{ doc: doc(false), pageImages: ['AAAA'], fields: [] }} parts={parts} onClose={() => {}} />);
    fireEvent.click(screen.getByRole('button', { name: /출력하기/ }));
    vi.advanceTimersByTime(499);
    expect(print).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(print).toHaveBeenCalledTimes(1);
    expect(toastTexts()).toEqual(['서명 결과 인쇄 실패: 인쇄 장치 없음']);
    expect(document.head.querySelector('style[data-velmora-print]')?.textContent).toBe('@page { margin: 0; }');
  });
});
