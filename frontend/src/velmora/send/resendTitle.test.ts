import { describe, expect, it } from 'vitest';
import { resendTitle } from './resendTitle';

describe('the title of a resent copy', () => {
  const today = new Date('2026-03-05T10:00:00');
  it.each([
    ['가정통신문', '가정통신문 (2026.03.05 발송)'],
    ['가정통신문 (2026.02.27 발송)', '가정통신문 (2026.03.05 발송)'],
    ['가정통신문 (복사본)', '가정통신문 (2026.03.05 발송)'],
    ['가정통신문 (복사본) (2026.02.27 발송)', '가정통신문 (2026.03.05 발송)'],
    ['회의록 (2026.1.5 발송)', '회의록 (2026.1.5 발송) (2026.03.05 발송)'],
  ])('%s becomes %s', (title, expected) => {
    expect(resendTitle(title, today)).toBe(expected);
  });
});
