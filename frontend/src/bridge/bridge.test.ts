import { describe, expect, it, vi } from 'vitest';
import { App, callOperation, initBridge, type BoundOperation } from './index';
import { operationCalls } from './operationCalls';

function reply(body: unknown, status = 200): Response {
  return new Response(typeof body === 'string' ? body : JSON.stringify(body), { status });
}

describe('bridge', () => {
  it('builds App from the operation list and sends arguments by position', async () => {
    const fetchImpl = vi.fn(async (url: RequestInfo | URL, init?: RequestInit) => {
      if (String(url) === '/bridge/operations') return reply(['Echo', 'Other']);
      return reply({ result: JSON.parse(String(init?.body)) });
    });
    await initBridge(fetchImpl as unknown as typeof fetch);
    expect(Object.keys(App).sort()).toEqual(['Echo', 'Other']);
    expect('Missing' in App).toBe(false);
    await expect((App as Record<string, BoundOperation>).Echo(1, 'a', undefined)).resolves.toEqual([1, 'a', null]);
    expect(fetchImpl).toHaveBeenLastCalledWith('/bridge/call/Echo', expect.objectContaining({ method: 'POST' }));
  });

  it.each([
    ['an error reply', () => reply({ error: '로컬 DB가 초기화되지 않았습니다' }), '로컬 DB가 초기화되지 않았습니다'],
    ['a refused request', () => reply('forbidden', 403), 'forbidden'],
    ['a network failure', () => Promise.reject(new TypeError('Failed to fetch')), 'Failed to fetch'],
  ])('rejects with a plain string on %s', async (_label, answer, text) => {
    const fetchImpl = vi.fn(answer as () => Promise<Response>);
    const err = await callOperation('X', [], fetchImpl as unknown as typeof fetch).catch((e) => e);
    expect(err).toBe(text);
    expect(typeof err).toBe('string');
  });

  it('resolves with no value for an operation without a result', async () => {
    const fetchImpl = vi.fn(async () => reply({ result: null }));
    await expect(callOperation('X', [], fetchImpl as unknown as typeof fetch)).resolves.toBeUndefined();
  });
});

describe('operation calls', () => {
  it('answers for the operations the object holds and calls them by name', async () => {
    const calls = operationCalls<Record<string, (...args: unknown[]) => Promise<unknown>>>({ Echo: async (...a) => a });
    expect([calls.offers('Echo'), calls.offers('Missing'), calls.offersAny()]).toEqual([true, false, true]);
    await expect(calls.invoke('Echo', 1, 'a')).resolves.toEqual([1, 'a']);
    await expect(calls.bound('Echo')(2)).resolves.toEqual([2]);
  });

  it.each([
    ['an operation the back end lacks', {}, 'unknown operation: Echo'],
    [
      'one that throws instead of rejecting',
      {
        Echo: () => {
          throw 'broken';
        },
      },
      'broken',
    ],
  ])('rejects, never throws, for %s', async (_label, ops, text) => {
    const calls = operationCalls<Record<string, (...args: unknown[]) => Promise<unknown>>>(ops as never);
    let result: Promise<unknown> | undefined;
    expect(() => (result = calls.bound('Echo')())).not.toThrow();
    await expect(result).rejects.toBe(text);
  });
});
