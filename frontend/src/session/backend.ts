import { invoke } from '../bridge';

// A bound operation called by a free name; kept only for the one page below that still reads
// through it, until that page moves to its folder's calls module.
export function callApp<T = any>(name: string, ...args: unknown[]): Promise<T> {
  return (invoke as (name: string, ...args: unknown[]) => Promise<T>)(name, ...args);
}
