import { describe, expect, it } from 'vitest';
import {
  keywordText,
  remarkPrompt,
  scoreColor,
  separateRemark,
  splitRemark,
  splitSeparateAnswer,
} from './evaluations';

describe('separate-mode AI answer', () => {
  it.each([
    {
      label: 'both markers on two lines',
      answer: '[성취수준] 글의 핵심을 정확히 파악함.\n[특이사항] 발표 태도가 적극적임.',
      achievement: '글의 핵심을 정확히 파악함.',
      note: '발표 태도가 적극적임.',
    },
    {
      label: 'both markers on one line, blanks around',
      answer: '  [성취수준]   요약 능력이 뛰어남.   [특이사항]맞춤법을 보완함.  ',
      achievement: '요약 능력이 뛰어남.',
      note: '맞춤법을 보완함.',
    },
    {
      label: 'no achievement marker',
      answer: '꾸준히 노력함. [특이사항] 협동이 돋보임.',
      achievement: '교과 성취기준을 성실히 이수함.',
      note: '협동이 돋보임.',
    },
    {
      label: 'no markers at all',
      answer: '  과제를 성실히 수행함.  ',
      achievement: '교과 성취기준을 성실히 이수함.',
      note: '과제를 성실히 수행함.',
    },
    {
      label: 'only the achievement marker',
      answer: '[성취수준] 개념을 이해함.',
      achievement: '개념을 이해함.',
      note: '개념을 이해함.',
    },
  ])('$label', ({ answer, achievement, note }) => {
    expect(splitSeparateAnswer(answer)).toEqual({ achievement, note });
  });
});

describe('stored remark', () => {
  it('is built trimmed on one line and shows split again', () => {
    const remark = separateRemark('  개념을 이해함. ', '\n질문이 많음.  ');
    expect(remark).toBe('[성취수준] 개념을 이해함. [특이사항] 질문이 많음.');
    expect(splitRemark(remark)).toEqual({ achievement: '개념을 이해함.', note: '질문이 많음.' });
  });

  it('splits a free-text remark only when it holds both markers, without defaults', () => {
    expect(splitRemark('줄글 메모\n둘째 줄')).toBeNull();
    expect(splitRemark('[성취수준] 만 있음')).toBeNull();
    expect(splitRemark('앞글 [성취수준] [특이사항] 뒤글')).toEqual({ achievement: '', note: '뒤글' });
  });
});

describe('keywords for the AI', () => {
  it.each([
    ['blend', '  협동, 발표  ', '', '', '협동, 발표'],
    ['blend', '   ', '성취', '특이', null],
    ['separate', '', '요약 우수', '', '성취수준 키워드: 요약 우수, 특이사항 키워드: '],
    ['separate', '', ' 요약 ', ' 발표 ', '성취수준 키워드:  요약 , 특이사항 키워드:  발표 '],
    ['separate', '메모는 무시', '  ', '', null],
  ] as const)('%s mode, memo %j, achievement %j, note %j', (mode, memo, achievement, note, expected) => {
    expect(keywordText(mode, memo, achievement, note)).toBe(expected);
  });
});

describe('remark prompt', () => {
  it('asks for the two marked parts in the separate mode', () => {
    const lines = remarkPrompt('separate', '국어', '1단원', 'k').split('\n');
    expect(lines).toHaveLength(15);
    expect(lines.slice(1, 7)).toEqual(['', '[입력 정보]', '- 과목: 국어', '- 주제: 1단원', '- 키워드(단어): k', '']);
    expect(lines[9].startsWith('[성취수준] <')).toBe(true);
    expect(lines[10].startsWith('[특이사항] <')).toBe(true);
    expect(lines[13]).toBe('');
    expect(lines[14]).toBe('[생성 결과]:');
  });

  it('asks for one or two sentences in the blend mode', () => {
    const lines = remarkPrompt('blend', '수학', '서술형', '협동').split('\n');
    expect(lines).toHaveLength(13);
    expect(lines[0]).toContain('자연스러운 평어 문장으로 바꿔주세요.');
    expect(lines[5]).toBe('- 키워드(단어): 협동');
    expect(lines[7]).toBe('[조건]');
    expect(lines[12]).toBe('[생성된 문장]:');
  });
});

it.each([
  [100, 'var(--color-success)'],
  [80, 'var(--color-success)'],
  [79, 'var(--color-amber)'],
  [50, 'var(--color-amber)'],
  [49, 'var(--color-danger)'],
  [-5, 'var(--color-danger)'],
])('score %d is shown in %s', (score, color) => {
  expect(scoreColor(score)).toBe(color);
});
