// For tests: a stand-in for sonner's toast that records [kind, text] pairs, the plain `toast(text)`
// as kind 'plain'. Each function is also a mock, for a test that checks the options a toast got.
//   vi.mock('sonner', async () => (await import('../testing/toastRecorder')).sonnerModule);
import { vi } from 'vitest';

export const toasts: Array<[string, string]> = [];

/** The texts shown so far, in order, whatever their kind. */
export const toastTexts = () => toasts.map(([, text]) => text);

// Returns an id, as sonner does, for a page that later replaces a loading toast by it.
const record = (kind: string) => vi.fn((text: string, _options?: unknown) => toasts.push([kind, text]));

const kinds = {
  success: record('success'),
  error: record('error'),
  warning: record('warning'),
  info: record('info'),
  loading: record('loading'),
};
export const toast = Object.assign(record('plain'), kinds);

export const sonnerModule = { toast };

/** Forgets every toast and call so far, for a file whose tests each start afresh. */
export function clearToasts(): void {
  toasts.length = 0;
  for (const fn of [toast, ...Object.values(kinds)]) fn.mockClear();
}
