import { isValidElement } from 'react';
import { describe, expect, it } from 'vitest';
import { PAGE_COMPONENTS, type PageContext } from './pageRegistry';

const ctx = { user: { grade: 3, classNum: 2 }, clipboardMode: false, toggleClipboardMode: () => {} } as unknown as PageContext;

describe('page registry', () => {
  // Pages drawn by one component in two modes are two pages: switching between them starts the
  // second afresh, so nothing typed on one is saved as the other's.
  it.each([
    ['counseling', 'liferecord'],
    ['assignment', 'assessment'],
  ])('gives %s and %s instances of their own', (a, b) => {
    const first = PAGE_COMPONENTS[a](ctx);
    const second = PAGE_COMPONENTS[b](ctx);
    expect(isValidElement(first) && isValidElement(second)).toBe(true);
    if (!isValidElement(first) || !isValidElement(second)) return;
    expect(first.type).toBe(second.type);
    expect(first.key).not.toBeNull();
    expect(first.key).not.toBe(second.key);
  });
});
