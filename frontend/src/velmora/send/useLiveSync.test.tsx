import { act, cleanup, render } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Field, Stroke } from '../editor/editorTypes';
import { fakeSyncDeps, syncFrame, type FakeSocket } from './fakeLiveSync';
import { useLiveSync } from './useLiveSync';

const field: Field = { id: 'field_1', type: 'text', x: 1, y: 1, width: 200, height: 50, label: '', value: '가' };

const sockets: FakeSocket[] = [];
let posted: unknown[];
const deps = fakeSyncDeps(sockets, {
  postSync: async (_id, body) => {
    posted.push(body);
  },
});

let edit: (fields: Field[]) => void = () => {};
function Signer({ enabled, docId }: { enabled: boolean; docId: number }) {
  const [fields, setFields] = useState<Field[]>([]);
  const [strokes, setStrokes] = useState<Stroke[]>([]);
  edit = setFields;
  const { status } = useLiveSync({ enabled, docId, userId: 'me', fields, strokes, setFields, setStrokes, lastSynced: JSON.stringify({ fields: [], strokes: [] }), deps });
  return (
    <>
      <output data-testid="fields">{fields.map((f) => f.value).join(',')}</output>
      {status === 'live' && <span>실시간 공유 중</span>}
    </>
  );
}

beforeEach(() => {
  vi.useFakeTimers();
  sockets.length = 0;
  posted = [];
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('live sync in the signer view', () => {
  it('applies a remote snapshot without posting it back, posts a local edit, and closes when the view leaves', async () => {
    const view = render(<Signer enabled docId={42} />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(sockets).toHaveLength(1);
    act(() => sockets[0].frame(syncFrame('42', { fields: [field] }, { from: 'other' })));
    expect(view.getByTestId('fields').textContent).toBe('가');
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(posted).toEqual([]);

    act(() => edit([{ ...field, value: '나' }]));
    await act(() => vi.advanceTimersByTimeAsync(200));
    expect(posted).toEqual([
      { kind: 'snapshot', data: { fields: [{ ...field, value: '나', editedAt: expect.any(Number), editedBy: expect.any(String) }], strokes: [], removedStrokes: [], removedFields: [], program: expect.any(String) } },
    ]);

    view.rerender(<Signer enabled={false} docId={42} />);
    expect(sockets[0].closed).toBe(true);
    await act(() => vi.advanceTimersByTimeAsync(10_000));
    expect(sockets).toHaveLength(1);
  });

  it('opens nothing for a document that is not shared', async () => {
    render(<Signer enabled={false} docId={42} />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    act(() => edit([field]));
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(sockets).toEqual([]);
    expect(posted).toEqual([]);
  });

  it('shows the live tag only while the socket is open and drops it when the sign-in runs out', async () => {
    const view = render(<Signer enabled docId={42} />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(view.queryByText('실시간 공유 중')).toBeNull();
    act(() => sockets[0].open());
    await act(() => vi.advanceTimersByTimeAsync(0));
    view.getByText('실시간 공유 중');
    act(() => {
      window.dispatchEvent(new CustomEvent('session-expired', { detail: { source: 'velmora-sync' } }));
    });
    expect(view.queryByText('실시간 공유 중')).toBeNull();
    expect(sockets[0].closed).toBe(true);
    act(() => edit([field]));
    await act(() => vi.advanceTimersByTimeAsync(10_000));
    expect(posted).toEqual([]);
    expect(sockets).toHaveLength(1);
  });
});
