import { act, cleanup, renderHook, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fetchRouter } from '../testing/fetchRouter';
import { backend, resetBackend } from '../testing/recordingBackend';
import { useVoteBadge } from './useVoteBadge';

const open = { starts_at: '2000-01-01T00:00:00Z', ends_at: '2999-01-01T00:00:00Z' };

beforeEach(() => {
  resetBackend();
  backend({ GetToken: 'tok-1' });
  localStorage.clear();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe('the vote badge', () => {
  it('counts when the layout opens and again on a reported change', async () => {
    let answered = false;
    const router = fetchRouter({
      'GET /api/plugins/schoolevents/votings': () => [200, [{ ...open, id: 1, my_vote_option: answered ? 0 : null }, { ...open, id: 2 }]],
    });
    const counts: number[] = [];
    const { result } = renderHook(() => useVoteBadge(true, (n) => counts.push(n)));
    await waitFor(() => expect(counts).toEqual([2]));
    expect(router.requests[0].url).toBe('/bridge/relay/school/api/plugins/schoolevents/votings');
    expect(router.requests[0].headers.get('Authorization')).toBe('Bearer tok-1');
    answered = true;
    act(() => result.current());
    await waitFor(() => expect(counts).toEqual([2, 1]));
  });

  it('does not poll in personal mode and leaves the count on a failure', async () => {
    const router = fetchRouter({ 'GET /api/plugins/schoolevents/votings': () => [500, { error: 'x' }] });
    const counts: number[] = [];
    const { result } = renderHook(() => useVoteBadge(false, (n) => counts.push(n)));
    await new Promise((r) => setTimeout(r, 20));
    expect(router.requests).toHaveLength(0);
    act(() => result.current());
    await waitFor(() => expect(router.requests).toHaveLength(1));
    await new Promise((r) => setTimeout(r, 20));
    expect(counts).toEqual([]);
  });
});
