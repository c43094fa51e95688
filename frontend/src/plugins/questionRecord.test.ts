import { describe, expect, it } from 'vitest';
import { newAssessmentQuestion, newEditorWidget, publishedQuestions, readImageList, readQuestions, type QuestionRecord } from './questionRecord';

describe('new editor widgets', () => {
  it.each([
    ['multiple_choice', 200, 50, ['1', '2', '3', '4', '5']],
    ['short_answer', 200, 50, undefined],
    ['essay', 200, 100, undefined],
    ['matching', 300, 150, undefined],
  ] as const)('%s is %d by %d', (type, width, height, options) => {
    expect(newEditorWidget(type, 1700000000123)).toEqual({
      id: 'q_1700000000123', type, page: 1, x: 100, y: 100, width, height, points: 10, correct_answer: '',
      ...(options ? { options } : {}),
    });
  });
});

describe('new assessment questions', () => {
  const on = (page: number, n: number) => Array.from({ length: n }, (_, i) => ({ ...newAssessmentQuestion('ox', page, [], i), id: `p${page}_${i}` }));

  it.each([
    ['the first on an empty sheet', 'essay', 1, [], { id: 'q_5_1', x: 90, y: 80, width: 340, height: 120 }],
    ['below two on its page, ignoring other pages', 'short_answer', 2, [...on(1, 3), ...on(2, 2)], { id: 'q_5_6', page: 2, y: 220, width: 230, height: 58 }],
    ['the ninth starts over at the top', 'multiple_choice', 1, on(1, 8), { y: 80, options: ['1', '2', '3', '4', '5'] }],
    ['matching pairs each left key with its own number', 'matching', 1, on(1, 1), { y: 150, width: 300, height: 110, matching_count: 3, correct_answer: '{"A1":"B1","A2":"B2","A3":"B3"}' }],
  ] as const)('%s', (_name, type, page, existing, expected) => {
    const q = newAssessmentQuestion(type, page, existing as QuestionRecord[], 5);
    expect(q).toMatchObject({ type, page, x: 90, prompt: '', points: 10, ...expected });
    if (type !== 'matching') expect(q.correct_answer).toBe('');
  });

  it('publishes the fixed keys and names an empty prompt by its ordinal', () => {
    const a = { ...newAssessmentQuestion('essay', 1, [], 1), prompt: '광합성을 설명하시오' };
    const b = newAssessmentQuestion('ox', 2, [a], 2);
    const sent = publishedQuestions([a, b]);
    expect(sent.map((q) => q.prompt)).toEqual(['광합성을 설명하시오', '2번 문항']);
    expect(Object.keys(sent[1])).toEqual(['id', 'type', 'page', 'x', 'y', 'width', 'height', 'prompt', 'points', 'options', 'matching_count', 'correct_answer']);
  });
});

describe('reading stored lists', () => {
  it.each([
    ['JSON text', '[{"id":"q1"}]', [{ id: 'q1' }]],
    ['an array', [{ id: 'q2' }, null, 3], [{ id: 'q2' }]],
    ['broken text', '[{', []],
    ['an object', { id: 'q3' }, []],
    ['nothing', undefined, []],
  ])('questions from %s', (_name, value, expected) => {
    expect(readQuestions(value)).toEqual(expected);
  });

  it.each([
    ['[]', []],
    ['["data:image/png;base64,AA","data:image/png;base64,BB"]', ['data:image/png;base64,AA', 'data:image/png;base64,BB']],
    ['not json', []],
    ['{"a":1}', []],
  ])('images from %s', (text, expected) => {
    expect(readImageList(text)).toEqual(expected);
  });
});
