import { App } from '../bridge';

// Calls a bound operation by name; an operation the back end does not offer rejects the way the
// back end itself answers an unknown name, so callers handle both alike.
export function callApp<T = any>(name: string, ...args: unknown[]): Promise<T> {
  const op = App[name];
  if (typeof op !== 'function') return Promise.reject(`unknown operation: ${name}`);
  try {
    return op(...args) as Promise<T>;
  } catch (err) {
    return Promise.reject(err);
  }
}

export function offers(name: string): boolean {
  return typeof App[name] === 'function';
}
