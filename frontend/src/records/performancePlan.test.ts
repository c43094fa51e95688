import { describe, expect, it } from 'vitest';
import {
  assessmentSheet,
  assessmentSheetName,
  freshEntries,
  gradingPrompt,
  kInitialPlan,
  kSamplePlans,
  parseGrading,
  planFromFileName,
  searchSamplePlans,
} from './performancePlan';

describe('reading the grading answer', () => {
  it.each([
    {
      label: 'score and sentence in angle brackets',
      answer: '[점수] <92>\n[피드백] <핵심어를 모두 담아 요약함. 맞춤법을 보완하면 더 좋음.>',
      score: '92',
      feedback: '핵심어를 모두 담아 요약함. 맞춤법을 보완하면 더 좋음.',
    },
    {
      label: 'without brackets, feedback over two lines',
      answer: '[점수]85\n[피드백] 요약이 명확함.\n근거를 더 들면 좋음.',
      score: '85',
      feedback: '요약이 명확함.\n근거를 더 들면 좋음.',
    },
    {
      label: 'text after the score is not part of it',
      answer: '[점수] 70점 (감점 30)\n[피드백] 분량이 부족함.',
      score: '70',
      feedback: '분량이 부족함.',
    },
    {
      label: 'feedback ends at the first closing bracket',
      answer: '[점수] <60> [피드백] <서술이 짧음.> 그 외 잡담',
      score: '60',
      feedback: '서술이 짧음.',
    },
    {
      label: 'blanks inside the brackets',
      answer: '[점수] < 77 >\n[피드백] < 근거가 충분함. >',
      score: '77',
      feedback: '근거가 충분함.',
    },
    {
      label: 'no score after the marker',
      answer: '[점수] 채점 불가\n[피드백] 답변이 주제와 다름.',
      score: null,
      feedback: '답변이 주제와 다름.',
    },
    {
      label: 'no score marker at all',
      answer: '전반적으로 잘 요약함.',
      score: null,
      feedback: '전반적으로 잘 요약함.',
    },
    {
      label: 'no feedback marker: the answer without markers',
      answer: '[점수] 88 잘 정리함. [점수]',
      score: '88',
      feedback: '88 잘 정리함.',
    },
  ])('$label', ({ answer, score, feedback }) => {
    expect(parseGrading(answer)).toEqual({ score, feedback });
  });
});

describe('sample answers', () => {
  it('follow the student number and every entry starts ungraded', () => {
    const entries = freshEntries([
      { id: 'a', number: 4 },
      { id: 'b', number: 7 },
    ]);
    expect(entries.a.answer.startsWith('환경 오염으로 인해')).toBe(true);
    expect(entries.b.answer.startsWith('지구가 더워지고')).toBe(true);
    expect(entries.a).toMatchObject({ score: '', feedback: '', graded: false });
  });
});

describe('sample library search', () => {
  it.each([
    ['', ['1', '2', '3', '4']],
    ['수학', ['3']],
    ['학년', []],
    ['중학교', ['2', '4']],
    ['영작문', ['2']],
    ['write', []],
  ])('%j lists %j', (text, ids) => {
    expect(searchSamplePlans(text).map((p) => p.id)).toEqual(ids);
  });

  it('holds four plans whose points add up to 100', () => {
    expect(kSamplePlans).toHaveLength(4);
    for (const p of kSamplePlans) {
      const points = [...p.criteria.matchAll(/\((\d+)점\)/g)].reduce((sum, m) => sum + Number(m[1]), 0);
      expect(points, p.id).toBe(100);
    }
  });
});

it.each([
  ['1학기_국어.hwp', '1학기_국어 수행평가'],
  ['계획서.final.pdf', '계획서.final 수행평가'],
  ['README', 'README 수행평가'],
])('a plan file named %s gives the title %s', (name, title) => {
  const plan = planFromFileName(name);
  expect(plan.title).toBe(title);
  expect(plan.subject).toBe('국어');
  expect(plan.criteria.split('\n')).toHaveLength(3);
});

describe('grading prompt', () => {
  it('carries the plan, the criterion line of the mode and the quoted answer, never a name', () => {
    const custom = gradingPrompt(kInitialPlan, 'custom', '키워드 포함', '생태계를 지키자.').split('\n');
    expect(custom[3]).toBe('- 평가명: 글을 읽고 요약하기 수행평가');
    expect(custom.slice(6, 9)).toEqual(['1. 주제 파악 능력 (40%)', '2. 문장의 자연스러운 연결 (30%)', '3. 띄어쓰기 및 맞춤법 (30%)']);
    expect(custom[9]).toBe('[사용자 지정 채점기준]: 키워드 포함');
    expect(custom[12]).toBe('"생태계를 지키자."');
    expect(custom.at(-1)).toBe('[채점 결과]:');
    expect(custom).toHaveLength(22);
    const prompt = gradingPrompt(kInitialPlan, 'prompt', '맞춤법 위주', 'x').split('\n');
    expect(prompt[9]).toBe('[AI 프롬프트 기준]: 맞춤법 위주');
  });
});

it('the assessment sheet lists the plan', () => {
  expect(assessmentSheet({ subject: '국어', title: '요약', criteria: '1. a\n2. b', questions: '요약하시오.' })).toBe(
    '[수행평가지]\n\n과목: 국어\n평가명: 요약\n\n문항: 요약하시오.\n\n[채점기준]\n1. a\n2. b',
  );
  expect(assessmentSheetName(kInitialPlan)).toBe('글을 읽고 요약하기 수행평가_수행평가지.txt');
});
