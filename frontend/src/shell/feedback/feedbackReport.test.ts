import { afterEach, describe, expect, it, vi } from 'vitest';
import { kTimedOut, profileSchoolCode, sendFeedback } from './feedbackReport';

afterEach(() => {
  vi.useRealTimers();
});

describe('profileSchoolCode', () => {
  it.each([
    [null, null],
    ['', null],
    ['not json', null],
    ['"P1"', null],
    ['{"name":"김"}', null],
    ['{"school_code":""}', null],
    ['{"school_code":7}', null],
    ['{"school_code":"P7000001"}', 'P7000001'],
  ])('%j gives %j', (stored, code) => {
    expect(profileSchoolCode(stored)).toBe(code);
  });
});

describe('sendFeedback', () => {
  it('gives up after 15 seconds', async () => {
    vi.useFakeTimers();
    const fetchImpl = vi.fn(
      (_url: string, init: RequestInit) =>
        new Promise<Response>((_resolve, reject) => init.signal?.addEventListener('abort', () => reject(new Error('aborted')))),
    );
    const sent = sendFeedback('http://admin/api/feedback', {}, fetchImpl as unknown as typeof fetch);
    const outcome = sent.catch((e) => e);
    await vi.advanceTimersByTimeAsync(14999);
    expect(fetchImpl).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(await outcome).toBe(kTimedOut);
  });

  it('a refused connection shows its own message', async () => {
    const fetchImpl = vi.fn(async () => {
      throw new TypeError('Failed to fetch');
    });
    await expect(sendFeedback('http://admin/api/feedback', {}, fetchImpl as unknown as typeof fetch)).rejects.toBe('Failed to fetch');
  });
});
