import { act, cleanup, renderHook, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fetchRouter } from '../../testing/fetchRouter';
import { backend, resetBackend } from '../../testing/recordingBackend';
import { useVelmoraLists } from './useVelmoraLists';

const kSent = '/api/plugins/velmora';
const kReceived = '/api/plugins/velmora/sign';
const kUsers = '/api/core/users?page_size=1000&role=derezor';

beforeEach(() => {
  resetBackend();
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date('2026-12-16T00:00:00Z'));
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe('the velmora lists', () => {
  it('loads every list for a teacher, normalises received entries, and reloads the server lists on "velmora_updated"', async () => {
    backend({ GetToken: '', GetLocalVelmoraDrafts: [{ id: 'd1', title: '초안', fields_json: '[]', updated_at: '2026-12-01T00:00:00Z' }] });
    const router = fetchRouter({
      [`GET ${kSent}`]: () => [200, [{ id: 1, title: '보냄', status: 'pending', created_at: '' }]],
      [`GET ${kReceived}`]: () => [200, [{ id: 5, title: '', status: '', created_at: '' }]],
      [`GET ${kUsers}`]: () => [200, { users: [{ id: 'u1', name: '김하늘' }] }],
    });
    const { result } = renderHook(() => useVelmoraLists(true));
    await waitFor(() => expect(result.current.localDrafts).toHaveLength(1));
    await waitFor(() => expect(result.current.pendingDocs).toHaveLength(1));
    expect(result.current.pendingDocs[0]).toMatchObject({ id: 5, recipient_id: 5, title: '(제목 없음)', status: 'draft', created_at: '2026-12-16T00:00:00.000Z' });
    expect(result.current.localDrafts[0]).toMatchObject({ status: 'draft', created_at: '2026-12-01T00:00:00Z' });
    await waitFor(() => expect(result.current.allUsers).toHaveLength(1));
    expect(result.current.docs).toHaveLength(1);

    await act(async () => {
      window.dispatchEvent(new Event('velmora_updated'));
    });
    await waitFor(() => expect(router.sent('GET', kSent)).toHaveLength(2));
    expect(router.sent('GET', kReceived)).toHaveLength(2);
    expect(router.sent('GET', kUsers)).toHaveLength(1);
  });

  it('keeps a list as it was when its load fails, and reads only the received list for other users', async () => {
    backend({ GetToken: '' });
    let fail = false;
    const router = fetchRouter({
      [`GET ${kReceived}`]: () => (fail ? [500, { error: 'x' }] : [200, [{ id: 5, title: '안건', status: 'pending', created_at: 'x' }]]),
      [`GET ${kUsers}`]: () => new Error('offline'),
    });
    const { result } = renderHook(() => useVelmoraLists(false));
    await waitFor(() => expect(result.current.pendingDocs).toHaveLength(1));
    fail = true;
    await act(() => result.current.fetchPendingDocs());
    expect(result.current.pendingDocs.map((d) => d.title)).toEqual(['안건']);
    expect(result.current.allUsers).toEqual([]);
    expect(router.sent('GET', kSent)).toHaveLength(0);
  });
});
