import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { argsOf, backend, resetBackend } from '../../testing/recordingBackend';
import { toasts } from '../../testing/toastRecorder';
import { AssetManager } from './AssetManager';
import { AssetPicker } from './AssetPicker';

vi.mock('sonner', async () => (await import('../../testing/toastRecorder')).sonnerModule);

let stored = '';
let drawn: string[] = [];

beforeEach(() => {
  resetBackend();
  toasts.length = 0;
  stored = '';
  drawn = [];
  backend({
    LoadDerezorAsset: () => stored,
    SaveDerezorAsset: (_t: unknown, _u: unknown, text: unknown) => void (stored = String(text)),
  });
  // A drawing surface that remembers the text written on it, so each stamp image names its text.
  const ctx = new Proxy({} as Record<string | symbol, unknown>, {
    get: (target, key) => (key in target ? target[key] : key === 'fillText' ? (t: string) => drawn.push(t) : () => {}),
    set: (target, key, value) => ((target[key] = value), true),
  });
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(() => ctx as never);
  vi.spyOn(HTMLCanvasElement.prototype, 'toDataURL').mockImplementation(() => {
    const url = `data:image/png;base64,${drawn.join('')}`;
    drawn = [];
    return url;
  });
  vi.spyOn(window, 'confirm').mockReturnValue(true);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function drawStroke(x: number) {
  const pad = screen.getByLabelText('서명 입력 영역');
  fireEvent.pointerDown(pad, { clientX: x, clientY: 10, pointerId: 1 });
  fireEvent.pointerMove(pad, { clientX: x + 5, clientY: 20, pointerId: 1 });
  fireEvent.pointerUp(pad, { pointerId: 1 });
}

describe('asset manager', () => {
  it('keeps the three newest signatures, each a list of size-1 strokes', async () => {
    const onClose = vi.fn();
    render(<AssetManager type="signature" userId="t-1" onClose={onClose} />);
    await waitFor(() => expect(argsOf('LoadDerezorAsset')).toEqual([['signature', 't-1']]));
    screen.getByRole('button', { name: '취소' });
    fireEvent.click(screen.getByRole('button', { name: '서명 등록' }));
    expect(toasts.at(-1)).toEqual(['error', '내용을 그려주세요.']);

    for (const x of [1, 2, 3, 4]) {
      drawStroke(x);
      fireEvent.click(screen.getByRole('button', { name: '서명 등록' }));
      await waitFor(() => expect(argsOf('SaveDerezorAsset')).toHaveLength(x));
    }
    const list = JSON.parse(stored);
    expect(list.map((sig: Array<{ points: Array<{ x: number }> }>) => sig[0].points[0].x)).toEqual([2, 3, 4]);
    expect(list[0][0]).toMatchObject({ size: 1, isEraser: false });
    expect(toasts.at(-1)).toEqual(['success', '서명이 등록되었습니다.']);
    await screen.findByText('기본 서명');
    screen.getByRole('button', { name: '닫기' });

    fireEvent.click(screen.getAllByRole('button', { name: '메인 설정' })[1]);
    await waitFor(() => expect(JSON.parse(stored).map((s: Array<{ points: Array<{ x: number }> }>) => s[0].points[0].x)).toEqual([4, 2, 3]));
    expect(toasts.at(-1)).toEqual(['success', '대표 서명으로 설정되었습니다.']);
  });

  it('keeps the two newest stamps and empties the text when the last goes', async () => {
    render(<AssetManager type="stamp" userId="" onClose={() => {}} />);
    const name = screen.getByLabelText('사용할 이름 (최대 4자)') as HTMLInputElement;
    expect(name.placeholder).toBe('예: 홍길동');
    screen.getByText('이름을 입력하면 미리보기가 활성화됩니다.');
    fireEvent.click(screen.getByRole('button', { name: '도장 등록' }));
    expect(toasts.at(-1)).toEqual(['error', '사용할 이름을 입력해주세요.']);

    fireEvent.change(name, { target: { value: '가나다라마' } });
    expect(name.value).toBe('가나다라');
    for (const n of ['김', '이순', '박철수']) {
      fireEvent.change(name, { target: { value: n } });
      fireEvent.click(screen.getByRole('button', { name: '도장 등록' }));
      await waitFor(() => expect(stored).toContain(n === '박철수' ? '박철수인' : n));
    }
    expect(argsOf('SaveDerezorAsset').at(-1)?.slice(0, 2)).toEqual(['stamp', '']);
    expect(JSON.parse(stored)).toEqual(['data:image/png;base64,이순', 'data:image/png;base64,박철수인']);
    expect(toasts.at(-1)).toEqual(['success', '도장이 등록되었습니다.']);

    for (let left = 2; left > 0; left--) {
      fireEvent.click((await screen.findAllByRole('button', { name: '삭제' }))[0]);
      await waitFor(() => expect(screen.queryAllByRole('button', { name: '삭제' })).toHaveLength(left - 1));
    }
    expect(window.confirm).toHaveBeenCalledWith('선택하신 도장을 삭제하시겠습니까?');
    expect(stored).toBe('');
    expect(toasts.at(-1)).toEqual(['success', '도장이 삭제되었습니다.']);
  });

  it('keeps the list and says so when a save fails', async () => {
    backend({ SaveDerezorAsset: new Error('로컬 DB가 초기화되지 않았습니다') });
    render(<AssetManager type="stamp" userId="u" onClose={() => {}} />);
    fireEvent.change(screen.getByLabelText('사용할 이름 (최대 4자)'), { target: { value: '김' } });
    fireEvent.click(screen.getByRole('button', { name: '도장 등록' }));
    await waitFor(() => expect(toasts.at(-1)).toEqual(['error', '에셋 저장 실패: 로컬 DB가 초기화되지 않았습니다']));
    expect(screen.queryByText('기본 도장')).toBeNull();
  });
});

describe('asset picker', () => {
  it.each([
    ['stamp', '', '등록된 도장이 없습니다. 목록에서 도장을 먼저 등록해주세요.'],
    ['signature', JSON.stringify(['data:image/png;base64,x']), '등록된 서명이 없습니다. 목록에서 서명을 먼저 등록해주세요.'],
  ] as const)('shows the empty %s state', async (type, text, message) => {
    stored = text;
    render(<AssetPicker type={type} userId="u" onSelect={() => {}} onClose={() => {}} />);
    await screen.findByText(message);
  });

  it('hands back one signature as its stroke list and closes', async () => {
    const sigs = [[{ points: [{ x: 1, y: 1 }], size: 1 }], [{ points: [{ x: 9, y: 9 }], size: 1 }]];
    stored = JSON.stringify(sigs);
    const onSelect = vi.fn();
    const onClose = vi.fn();
    render(<AssetPicker type="signature" userId="u" onSelect={onSelect} onClose={onClose} />);
    screen.getByRole('dialog', { name: '내 서명 불러오기' });
    fireEvent.click(await screen.findByLabelText('서명 2'));
    expect(onSelect).toHaveBeenCalledWith(JSON.stringify(sigs[1]));
    expect(onClose).toHaveBeenCalled();
  });
});
