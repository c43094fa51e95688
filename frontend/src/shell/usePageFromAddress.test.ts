import { describe, expect, it } from 'vitest';
import { pageIdFromHash } from './usePageFromAddress';

describe('pageIdFromHash', () => {
  it.each([
    { hash: '#hwp-converter', id: 'hwp-converter' },
    { hash: '#hwpautofill', id: 'hwpautofill' },
    { hash: '#linker', id: 'linker' },
    { hash: 'pptx-converter', id: 'pptx-converter' },
    { hash: '#xlsx%2Dconverter', id: 'xlsx-converter' },
    { hash: '', id: null },
    { hash: '#', id: null },
    { hash: '#mystery-page', id: null },
    { hash: '#toString', id: null },
    { hash: '#__proto__', id: null },
    { hash: '#%E0%A4%A', id: null },
    { hash: '#HWP-CONVERTER', id: null },
  ])('$hash gives $id', ({ hash, id }) => {
    expect(pageIdFromHash(hash)).toBe(id);
  });
});
