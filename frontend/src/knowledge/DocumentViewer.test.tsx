import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { argsOf, backend, resetBackend } from '../testing/recordingBackend';
import { DocumentViewer } from './DocumentViewer';
import type { KnowledgeDocument } from './dashboardSync';
import type { ReferenceDoc } from './knowledgeChatSessions';

const kText = '신청 (1) 보호자 동의\n결과 보고 (2) 1주 안\n*주의* 신청(3)';
const reference: ReferenceDoc = { id: 'trip', title: '체험학습 규정', source_type: 'file', markdown_content: '조각만', original_filename: '체험 규정.hwp' };
const listed: KnowledgeDocument = { ...reference, markdown_content: kText, file_url: '/uploads/2026/체험 규정#1.hwp' };

function Host({ doc = reference, documents = [listed] }: { doc?: ReferenceDoc; documents?: KnowledgeDocument[] }) {
  const [search, setSearch] = useState('');
  const [shown, setShown] = useState<ReferenceDoc | null>(doc);
  return shown ? <DocumentViewer doc={shown} documents={documents} search={search} onSearchChange={setSearch} onClose={() => setShown(null)} /> : <p>닫힘</p>;
}

const searchField = () => screen.getByPlaceholderText('문서 내 검색 (Enter로 다음 이동)');
const counter = () => document.querySelector('.docviewer-counter')!.textContent;
const marks = () => Array.from(document.querySelectorAll('mark')).map((m) => `${m.textContent}${m.classList.contains('current') ? '!' : ''}`);

beforeEach(() => {
  resetBackend();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('document viewer', () => {
  it('shows the listed document and searches it literally, wrapping with Enter', () => {
    render(<Host />);
    // Modal over the page, not silenced with it.
    expect(screen.getByRole('dialog').closest('[inert]')).toBeNull();
    expect(document.activeElement?.closest('[role="dialog"]')).toBe(screen.getByRole('dialog'));
    expect(screen.getByRole('dialog').textContent).toContain('결과 보고 (2) 1주 안');
    expect(document.querySelector('.docviewer-text')!.textContent).toBe(kText);
    expect(counter()).toBe('0 / 0');

    fireEvent.change(searchField(), { target: { value: '(' } });
    expect(marks()).toEqual(['(!', '(', '(']);
    expect(counter()).toBe('1 / 3');
    for (const expected of ['2 / 3', '3 / 3', '1 / 3']) {
      fireEvent.keyDown(searchField(), { key: 'Enter' });
      expect(counter()).toBe(expected);
    }
    fireEvent.keyDown(searchField(), { key: 'Enter' });
    expect(marks()).toEqual(['(', '(!', '(']);

    // Typing starts again at the first occurrence.
    fireEvent.change(searchField(), { target: { value: '*' } });
    expect(marks()).toEqual(['*!', '*']);
    fireEvent.change(searchField(), { target: { value: '신청(3' } });
    expect(counter()).toBe('1 / 1');
    fireEvent.click(screen.getByRole('button', { name: '검색어 지우기' }));
    expect(counter()).toBe('0 / 0');
    screen.getByText(/^원본 파일: 체험 규정\.hwp \(서버에는 최적화를 위해 추출된 텍스트만 보관됩니다\)$/);
  });

  it('scrolls the current occurrence to the middle a moment after it changes', () => {
    vi.useFakeTimers();
    const scroll = vi.fn();
    Element.prototype.scrollIntoView = scroll;
    render(<Host />);
    fireEvent.change(searchField(), { target: { value: '신청' } });
    expect(scroll).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(60));
    expect(scroll).toHaveBeenCalledWith({ behavior: 'smooth', block: 'center' });
    expect(scroll.mock.contexts.at(-1)).toBe(document.querySelector('mark.current'));
    delete (Element.prototype as { scrollIntoView?: unknown }).scrollIntoView;
  });

  it('downloads the shown text under the source file name', () => {
    const blobs: Blob[] = [];
    URL.createObjectURL = vi.fn((b: Blob) => (blobs.push(b), 'blob:x'));
    URL.revokeObjectURL = vi.fn();
    const clicked: string[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clicked.push(this.download);
    });
    render(<Host />);
    fireEvent.click(screen.getByRole('button', { name: /텍스트 다운로드/ }));
    expect(clicked).toEqual(['체험 규정.hwp.txt']);
    expect(blobs[0].type).toBe('text/markdown;charset=utf-8;');
  });

  it.each([
    ['opened locally', null, []],
    ['falling back to the server file, encoded piece by piece', new Error('로컬에 다운로드된 파일이 없습니다'), [`${window.location.origin}/bridge/relay/school/uploads/2026/%EC%B2%B4%ED%97%98%20%EA%B7%9C%EC%A0%95%231.hwp|_blank|체험 규정.hwp`]],
  ])('the source file is %s', async (_, answer, opened) => {
    backend({ OpenLocalKnowledgeFile: answer });
    const clicked: string[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clicked.push(`${this.href}|${this.target}|${this.download}`);
    });
    render(<Host />);
    fireEvent.click(screen.getByRole('button', { name: /원본 파일 보기/ }));
    await waitFor(() => expect(argsOf('OpenLocalKnowledgeFile')).toEqual([['trip', '체험 규정.hwp']]));
    await waitFor(() => expect(clicked).toEqual(opened));
  });

  it('a document without a server file that cannot be opened locally does nothing visible', async () => {
    backend({ OpenLocalKnowledgeFile: new Error('로컬에 다운로드된 파일이 없습니다') });
    const click = vi.spyOn(HTMLAnchorElement.prototype, 'click');
    render(<Host documents={[]} />);
    expect(document.querySelector('.docviewer-text')!.textContent).toBe('조각만');
    fireEvent.click(screen.getByRole('button', { name: /원본 파일 보기/ }));
    await waitFor(() => expect(argsOf('OpenLocalKnowledgeFile')).toHaveLength(1));
    await act(async () => {});
    expect(click).not.toHaveBeenCalled();
    screen.getByRole('dialog');
  });

  it('a document with neither file has no source button; the close button and Escape close', () => {
    const plain: ReferenceDoc = { id: 'w1', title: '[위키] 체험학습', source_type: 'wiki', markdown_content: '위키 본문' };
    render(<Host doc={plain} documents={[]} />);
    expect(screen.queryByRole('button', { name: /원본 파일 보기/ })).toBeNull();
    expect(document.querySelector('.docviewer-foot')).toBeNull();
    fireEvent.keyDown(searchField(), { key: 'Escape' });
    screen.getByText('닫힘');
  });
});
