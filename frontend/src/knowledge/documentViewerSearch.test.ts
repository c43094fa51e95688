import { describe, expect, it } from 'vitest';
import { counterText, nextOccurrence, occurrenceCount, splitByOccurrences } from './documentViewerSearch';

const marked = (text: string, query: string) =>
  splitByOccurrences(text, query)
    .map((p) => (p.occurrence >= 0 ? `[${p.occurrence}:${p.text}]` : p.text))
    .join('');

describe('search inside a document', () => {
  it.each([
    ['pattern characters are literal', '신청(7일 전) 및 (보호자)', '(', '신청[0:(]7일 전) 및 [1:(]보호자)'],
    ['a star is only a star', '*중요* 공지 **', '*', '[0:*]중요[1:*] 공지 [2:*][3:*]'],
    ['dots and brackets too', 'a.b a-b [a]', 'a.b', '[0:a.b] a-b [a]'],
    ['case does not matter', 'NEIS 입력, neis 확인, Neis', 'neis', '[0:NEIS] 입력, [1:neis] 확인, [2:Neis]'],
    ['Korean text', '체험학습 신청 기한: 체험학습 7일 전', '체험학습', '[0:체험학습] 신청 기한: [1:체험학습] 7일 전'],
    ['nothing found', '규정 본문', '없는말', '규정 본문'],
    ['an empty search marks nothing', '규정 본문', '', '규정 본문'],
    ['a backslash', 'C:\\문서\\규정', '\\', 'C:[0:\\]문서[1:\\]규정'],
  ])('%s', (_, text, query, expected) => {
    expect(marked(text, query)).toBe(expected);
  });

  it('keeps every character of the text, line breaks included', () => {
    const text = '첫 줄 (가)\n둘째 줄 (나)\n';
    expect(splitByOccurrences(text, '(').map((p) => p.text).join('')).toBe(text);
    expect(occurrenceCount(splitByOccurrences(text, '('))).toBe(2);
  });

  it('counts from one and wraps after the last occurrence', () => {
    expect(counterText(0, 0)).toBe('0 / 0');
    const seen: string[] = [];
    let current = 0;
    for (let i = 0; i < 4; i++) {
      seen.push(counterText(current, 3));
      current = nextOccurrence(current, 3);
    }
    expect(seen).toEqual(['1 / 3', '2 / 3', '3 / 3', '1 / 3']);
    expect(nextOccurrence(0, 0)).toBe(0);
  });
});
