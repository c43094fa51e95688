// For tests: bound operations on the page's `App` that record their calls. A function answer is
// called with the arguments; an Error answer rejects with its message, as the bridge rejects.
import { App } from '../bridge';
import type { Operations } from '../bridge/operations.gen';

export type Answer = unknown | ((...args: unknown[]) => unknown);

export const calls: Array<[string, ...unknown[]]> = [];

// A fake stands in for an operation of the contract only: a misspelt or a removed name fails the
// type check. The answers themselves stay loose, as a test feeds odd replies on purpose.
const table = App as Record<string, (...args: unknown[]) => Promise<unknown>>;

export type Fakes = { [K in keyof Operations]?: Answer };

export function backend(ops: Fakes) {
  for (const [name, value] of Object.entries(ops)) {
    table[name] = async (...args: unknown[]) => {
      calls.push([name, ...args]);
      const result = typeof value === 'function' ? await (value as (...a: unknown[]) => unknown)(...args) : value;
      if (result instanceof Error) throw result.message;
      return result;
    };
  }
}

export const argsOf = (name: keyof Operations) => calls.filter(([n]) => n === name).map(([, ...a]) => a);

// Before each test: no bound operation and no recorded call.
export function resetBackend() {
  for (const key of Object.keys(table)) delete table[key];
  calls.length = 0;
}
