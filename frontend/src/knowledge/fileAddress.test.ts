import { describe, expect, it } from 'vitest';
import { knowledgeFileAddress } from './fileAddress';

describe('knowledgeFileAddress', () => {
  it.each([
    ['http://s:5200', '/uploads/a.pdf', 'http://s:5200/uploads/a.pdf'],
    ['http://s:5200/', 'uploads/a.pdf', 'http://s:5200/uploads/a.pdf'],
    ['http://s:5200', '/uploads/2024 계획?.hwp', 'http://s:5200/uploads/2024%20%EA%B3%84%ED%9A%8D%3F.hwp'],
    ['http://s:5200', '/uploads/a#1%.pdf', 'http://s:5200/uploads/a%231%25.pdf'],
  ])('%s + %s', (base, url, expected) => {
    expect(knowledgeFileAddress(base, url)).toBe(expected);
  });
});
