// The one reading of a result the back end answers as JSON text: the contract says what it holds.
import type { JsonText } from './operations.gen';

// An unreadable text throws the parser's error.
export function parseJsonText<T>(text: JsonText<T>): T {
  return JSON.parse(text) as T;
}
