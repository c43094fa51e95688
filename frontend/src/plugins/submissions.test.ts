import { describe, expect, it } from 'vitest';
import { gradeDetail, integritySigns, maskName, maxScore, storedFeedback, submissionTotal, type Submission } from './submissions';

describe('maskName', () => {
  it.each([
    ['', ''],
    ['김', '김*'],
    ['이산', '이*'],
    ['홍길동', '홍*동'],
    ['남궁민수', '남**수'],
    ['Kim Lee', 'K*****e'],
    // A character outside the basic plane is one character, not two halves.
    ['𠮷가', '𠮷*'],
    ['𠮷가나𠮷', '𠮷**𠮷'],
  ])('%j becomes %j', (name, masked) => {
    expect(maskName(name)).toBe(masked);
  });

  it('masks a missing name to nothing', () => {
    expect(maskName(undefined)).toBe('');
  });
});

describe('submissionTotal', () => {
  it.each<[string, Submission, number]>([
    ['the service total when not 0', { id: 1, total_score: 72, auto_score: 40 }, 72],
    [
      'the automatic score plus the scores of the grade objects',
      { id: 1, total_score: 0, auto_score: 40, subjective_grades_json: { q1: { score: 20 }, q2: { score: 25 }, feedback: '잘함' } },
      85,
    ],
    [
      'AI grades count through their score',
      { id: 1, auto_score: 40, subjective_grades_json: { q1: { percent: 50, method: 'local-ai', comment: '', score: 15 } } },
      55,
    ],
    ['a grade without score counts 0', { id: 1, auto_score: 10, subjective_grades_json: '{"q1":{"percent":80}}' }, 10],
    ['nothing at all', { id: 1 }, 0],
  ])('%s', (_name, submission, total) => {
    expect(submissionTotal(submission)).toBe(total);
  });
});

describe('the console reading of a submission', () => {
  it('takes the stored feedback, the detail without it and a missing maximum as 100', () => {
    const s: Submission = { id: 1, subjective_grades_json: { feedback: '좋아요', q2: { score: 5 } } };
    expect(storedFeedback(s)).toBe('좋아요');
    expect(gradeDetail(s)).toBe('{"q2":{"score":5}}');
    expect(gradeDetail({ id: 2, subjective_grades_json: { feedback: 'x' } })).toBeNull();
    expect(maxScore(s)).toBe(100);
    expect(maxScore({ id: 3, max_score: 50 })).toBe(50);
  });

  it.each<[string, Submission, string[]]>([
    ['no sign', { id: 1, integrity_json: { paste_count: 0, pasted_ratio: 0.9, duration_ms: 0 }, similarity: { max: 59, peer: '김철수' } }, []],
    [
      'every sign',
      { id: 1, integrity_json: { paste_count: 3, pasted_ratio: 0.5, duration_ms: 61_500 }, similarity: { max: 60, peer: '김철수' } },
      ['📋 붙여넣기 3회 ⚠ 위험', '⏱ 62초', '🔁 유사도 60% (김*수)'],
    ],
    ['pastes below the risk share', { id: 1, integrity_json: { paste_count: 1, pasted_ratio: 0.49 } }, ['📋 붙여넣기 1회']],
  ])('%s', (_name, s, signs) => {
    expect(integritySigns(s)).toEqual(signs);
  });
});
