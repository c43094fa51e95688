import { describe, expect, it } from 'vitest';
import {
  countUnansweredOpen,
  kEndBeforeStart,
  kNoDescription,
  kTitleRequired,
  kTwoOptions,
  newVoteBody,
  optionText,
  parseVoteOptions,
  percentText,
  submitterLine,
  tallyLines,
  voteState,
  type Vote,
  type VoteDraft,
} from './votes';

const now = new Date('2026-05-10T03:00:00.000Z');
const vote = (fields: Partial<Vote>): Vote => ({ id: 1, title: '투표', ...fields });

describe('parseVoteOptions', () => {
  it.each([
    ['a JSON array', '["찬성","반대"]', true, ['찬성', '반대']],
    ['a JSON array keeps its blanks', '[" 찬성 ","반대"]', true, [' 찬성 ', '반대']],
    ['a single JSON text', '"하나"', true, ['하나']],
    ['another JSON value', '{"a":1}', true, []],
    ['a JSON number', '3', true, []],
    ['comma-separated, on a card', '찬성, 반대', true, ['찬성', '반대']],
    ['comma-separated, in the tally', '찬성, 반대', false, ['찬성', ' 반대']],
    ['empty text', '', true, []],
    ['absent', undefined, true, []],
  ])('%s', (_, options, trimmed, expected) => {
    expect(parseVoteOptions(options, trimmed)).toEqual(expected);
  });
});

describe('voteState', () => {
  it.each([
    ['ended', { starts_at: '2026-05-01T00:00:00Z', ends_at: '2026-05-10T02:59:59Z' }, 'ended'],
    ['waiting', { starts_at: '2026-05-10T03:00:01Z', ends_at: '2026-05-12T00:00:00Z' }, 'waiting'],
    ['open', { starts_at: '2026-05-10T03:00:00Z', ends_at: '2026-05-12T00:00:00Z' }, 'open'],
    ['starts at its creation without a start', { created_at: '2026-05-11T00:00:00Z', ends_at: '2026-05-12T00:00:00Z' }, 'waiting'],
    ['open from its creation', { created_at: '2026-05-09T00:00:00Z', ends_at: '2026-05-12T00:00:00Z' }, 'open'],
  ])('%s', (_, fields, state) => {
    expect(voteState(vote(fields), now)).toBe(state);
  });
});

describe('countUnansweredOpen', () => {
  it('counts open votes without an answer', () => {
    const list = [
      vote({ id: 1, starts_at: '2026-05-01T00:00:00Z', ends_at: '2026-05-11T00:00:00Z' }),
      vote({ id: 2, created_at: '2026-05-01T00:00:00Z', ends_at: '2026-05-11T00:00:00Z', my_vote_option: null }),
      vote({ id: 3, starts_at: '2026-05-01T00:00:00Z', ends_at: '2026-05-11T00:00:00Z', my_vote_option: 0 }),
      vote({ id: 4, starts_at: '2026-05-11T00:00:00Z', ends_at: '2026-05-12T00:00:00Z' }),
      vote({ id: 5, starts_at: '2026-05-01T00:00:00Z', ends_at: '2026-05-10T03:00:00Z' }),
    ];
    expect(countUnansweredOpen(list, now)).toBe(2);
    expect(countUnansweredOpen({ error: 'x' }, now)).toBe(0);
  });
});

describe('tallyLines', () => {
  it('shows 0 votes, 0.0% and no leader when nobody voted', () => {
    const lines = tallyLines(['가', '나'], { total: 0, option_counts: {}, extra_texts: {} });
    expect(lines.map((l) => [l.count, percentText(l.percent), l.leads])).toEqual([
      [0, '(0.0%)', false],
      [0, '(0.0%)', false],
    ]);
  });

  it('stars every tied leader and lists the free texts of an option', () => {
    const lines = tallyLines(['가', '나', '기타'], {
      total: 7,
      option_counts: { '0': 3, '1': 1, '2': 3 },
      extra_texts: { '2': ['연수 시간 조정'] },
    });
    expect(lines.map((l) => [l.count, percentText(l.percent), l.leads])).toEqual([
      [3, '(42.9%)', true],
      [1, '(14.3%)', false],
      [3, '(42.9%)', true],
    ]);
    expect(lines[2].extras).toEqual(['연수 시간 조정']);
  });
});

describe('submissions', () => {
  it.each([
    [{ user_grade: 3, user_class: 2, user_number: 7, user_name: '김하늘' }, '3학년 2반 7번 김하늘'],
    [{ user_grade: 0, user_number: 0, user_name: '' }, '학생'],
  ])('writes the student line %#', (fields, line) => {
    expect(submitterLine({ id: 1, option_idx: 0, status: 'pending', ...fields })).toBe(line);
  });

  it('names an option beyond the list by its index', () => {
    expect(optionText(['가', '나'], 1)).toBe('나');
    expect(optionText(['가', '나'], 4)).toBe('옵션 4');
  });
});

describe('newVoteBody', () => {
  const draft = (fields: Partial<VoteDraft>): VoteDraft => ({
    title: ' 현장체험학습 장소 ',
    content: '',
    audience: ['STUDENT_3_2', 'USER_t1'],
    options: ['민속촌', '  ', ' 과학관 '],
    start: '2026-05-10T23:30',
    end: '2026-05-13T09:00',
    ...fields,
  });

  it('drops a blank row, fills the description and sends UTC times', () => {
    expect(newVoteBody(draft({}))).toEqual({
      body: {
        title: ' 현장체험학습 장소 ',
        content: kNoDescription,
        target_roles: 'STUDENT_3_2,USER_t1',
        options: '["민속촌","과학관"]',
        starts_at: '2026-05-10T14:30:00.000Z',
        ends_at: '2026-05-13T00:00:00.000Z',
      },
    });
  });

  it.each([
    ['a blank title', { title: '   ' }, kTitleRequired],
    ['one option left', { options: ['하나', ' ', ''] }, kTwoOptions],
    ['start equal to end', { end: '2026-05-10T23:30' }, kEndBeforeStart],
    ['start after end', { end: '2026-05-10T23:29' }, kEndBeforeStart],
    ['an incomplete end', { end: '' }, kEndBeforeStart],
  ])('refuses %s', (_, fields, warning) => {
    expect(newVoteBody(draft(fields))).toEqual({ warning });
  });
});
