// For tests: bound operations on the page's `App` that record their calls. A function answer is
// called with the arguments; an Error answer rejects with its message, as the bridge rejects.
import { App } from '../bridge';

export type Answer = unknown | ((...args: unknown[]) => unknown);

export const calls: Array<[string, ...unknown[]]> = [];

// The fakes stand in for any operation, declared or not, so the table is reached untyped.
const table = App as Record<string, (...args: unknown[]) => Promise<unknown>>;

export function backend(ops: Record<string, Answer>) {
  for (const [name, value] of Object.entries(ops)) {
    table[name] = async (...args: unknown[]) => {
      calls.push([name, ...args]);
      const result = typeof value === 'function' ? await (value as (...a: unknown[]) => unknown)(...args) : value;
      if (result instanceof Error) throw result.message;
      return result;
    };
  }
}

export const argsOf = (name: string) => calls.filter(([n]) => n === name).map(([, ...a]) => a);

// Before each test: no bound operation and no recorded call.
export function resetBackend() {
  for (const key of Object.keys(table)) delete table[key];
  calls.length = 0;
}
