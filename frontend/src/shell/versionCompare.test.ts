import { describe, expect, it } from 'vitest';
import { isNewerVersion } from './versionCompare';

describe('isNewerVersion', () => {
  it.each([
    ['v1.0.15', 'v1.0.14', true],
    ['1.0.15', 'v1.0.14', true],
    ['v1.0.14', 'v1.0.14', false],
    ['1.0.14', 'v1.0.14', false],
    ['v1.1', 'v1.0.14', true],
    ['v1.0.9', 'v1.0.14', false],
    ['v1.0.10', 'v1.0.9', true],
    ['v2.0.0', 'v1.99.99', true],
    ['v1.0.15-beta', 'v1.0.14', false],
    ['vx.1.0', 'v1.0.14', false],
    ['', 'v1.0.14', false],
  ])('%s newer than %s: %s', (candidate, current, expected) => {
    expect(isNewerVersion(candidate, current)).toBe(expected);
  });
});
