import { describe, expect, it } from 'vitest';
import type { QuestionRecord } from './questionRecord';
import { escapeHtml } from '../ui/escapeHtml';
import { buildReportHtml, footerDate, type ReportInput } from './report';

const q = (fields: Partial<QuestionRecord>): QuestionRecord => ({ id: 'q', type: 'essay', page: 1, x: 0, y: 0, width: 1, height: 1, points: 10, correct_answer: '', ...fields });

const input = (over: Partial<ReportInput> = {}): ReportInput => ({
  scope: 'assessment',
  user: { name: '김<교사>', grade: 3, classNum: 2 },
  questions: [
    q({ id: 'q1', type: 'multiple_choice', options: ['1', '2', '3'], correct_answer: '2', prompt: '<b>고르시오</b>' }),
    q({ id: 'q2', type: 'essay', prompt: '설명하시오', points: 30 }),
  ],
  results: {
    assignment: {
      title: '평가 <script>alert(1)</script>',
      background_images_json: JSON.stringify(['data:image/webp;base64,AAA', 'https://evil.test/x.png', 'javascript:alert(1)', 'data:image/png;base64,B"onerror="x']),
    },
    submissions: [
      {
        id: 1, student_name: '<img src=x onerror=alert(1)>', number: 7, auto_score: 10, total_score: 0,
        answers_json: { q1: ' 2 ', q2: '빛 <에너지>' }, subjective_grades_json: { feedback: '저장된 "피드백"', q2: { score: 24 } },
      },
      { id: 2, student_name: '남궁민수', answers_json: { q1: '3' } },
    ],
  },
  feedback: { '2': '새 <피드백>' },
  today: new Date(2026, 11, 16),
  ...over,
});

describe('the result report', () => {
  const html = buildReportHtml(input());

  it('escapes every text from the results', () => {
    expect(html).not.toContain('<script>');
    expect(html).not.toContain('<img src=x');
    expect(html).not.toContain('<b>고르시오');
    expect(html).toContain('평가 &lt;script&gt;alert(1)&lt;/script&gt; - 결과 보고서');
    expect(html).toMatch(/<td>&lt;\*{26}&gt;<\/td>/);
    expect(html).toContain('새 &lt;피드백&gt;');
    expect(html).toContain('저장된 &quot;피드백&quot;');
    expect(html).toContain('김&lt;교사&gt;');
  });

  it('draws only data-image pages, numbered by their place in the list', () => {
    expect(html).toContain('<img src="data:image/webp;base64,AAA"');
    expect(html).not.toContain('evil.test');
    expect(html).not.toContain('javascript:');
    expect(html).toContain('src="data:image/png;base64,B&quot;onerror=&quot;x"');
    expect(html).toContain('[웹용 인식 평가지 - 제 1 페이지]');
    expect(html).not.toContain('제 2 페이지');
    expect(html).toContain('[웹용 인식 평가지 - 제 4 페이지]');
  });

  it("prints today's date in both places and the class facts", () => {
    expect(html).toContain('출력일: 2026년 12월 16일');
    expect(html).toContain('<p>2026 년  12 월  16 일</p>');
    expect(html).not.toContain('2026 년  6 월  1 일');
    expect(html).toContain('<td>3학년 2반</td>');
    expect(html).toContain('2명 제출 완료 (제출율 100%)');
    expect(html).toContain('<td>공통</td>');
    expect(buildReportHtml(input({ user: { name: 'x' } }))).toContain('<td>전체 학급</td>');
    expect(buildReportHtml(input({ scope: 'assignment' }))).toContain('지능형 과제 배포 결과 보고서');
  });

  it('marks the correct option and each answer, and totals with the essay score', () => {
    expect(html).toContain('Q1. [객관식 - 10점] &lt;b&gt;고르시오&lt;/b&gt;');
    expect(html).toContain('<strong style="color:#1e3a8a">2 [정답]</strong>');
    expect(html).toContain('Q1: 2 <span class="right">○</span>');
    expect(html).toContain('Q2: <span style="color:#334155">빛 &lt;에너지&gt;</span>');
    expect(html).toContain('<td>34점</td>');
    expect(html).toContain('<td>-번</td><td>남**수</td>');
    expect(html).toContain('Q1: 3 <span class="wrong">✕</span>');
    expect(html).toContain('Q2: <span style="color:#334155">-</span>');
  });

  it.each([
    [new Date(2026, 5, 1), '2026 년  6 월  1 일'],
    [new Date(2027, 0, 9), '2027 년  1 월  9 일'],
  ])('spaces the footer date of %s', (d, text) => {
    expect(footerDate(d)).toBe(text);
  });

  it('escapes the five special characters', () => {
    expect(escapeHtml(`<a href="x" title='y'>&</a>`)).toBe('&lt;a href=&quot;x&quot; title=&#39;y&#39;&gt;&amp;&lt;/a&gt;');
  });
});
