import { describe, expect, it } from 'vitest';
import { kInitialPlan } from './performancePlan';
import { buildPlanReport, maskStudentName } from './planReport';

it.each([
  ['', ''],
  ['김', '김*'],
  ['이솔', '이*'],
  ['김철수', '김*수'],
  ['남궁민수', '남**수'],
])('the name %j is printed as %j', (name, masked) => {
  expect(maskStudentName(name)).toBe(masked);
});

const students = [
  { id: 'a', number: 1, name: '김철수', grade: 3, class_num: 2 },
  { id: 'b', number: 2, name: '이솔', grade: 3, class_num: 2 },
];

function doc(html: string): Document {
  return new DOMParser().parseFromString(html, 'text/html');
}

function rows(d: Document): string[][] {
  return [...d.querySelectorAll('table.results tbody tr')].map((tr) => [...tr.querySelectorAll('td')].map((td) => td.textContent ?? ''));
}

describe('result report', () => {
  it('escapes every inserted text, masks names and shows today and the graded rows', () => {
    const html = buildPlanReport({
      plan: { ...kInitialPlan, title: '요약 <b>평가</b>', subject: '국어 & 작문' },
      students,
      entries: {
        a: { answer: '<img src=x onerror=alert(1)> 생태계', score: '92', feedback: '핵심을 "잘" 파악함.', graded: true },
        b: { answer: '', score: '70', feedback: '미채점', graded: false },
      },
      teacherName: '<script>x</script>',
      grade: 3,
      classNum: 2,
      today: new Date(2026, 2, 5),
    });
    const d = doc(html);
    expect(d.title).toBe('요약 <b>평가</b> - 수행평가 결과 보고서');
    expect(d.querySelectorAll('img, b')).toHaveLength(0);
    expect(d.querySelectorAll('script')).toHaveLength(1);
    const text = d.body.textContent ?? '';
    expect(text).toContain(`출력일: ${new Date(2026, 2, 5).toLocaleDateString('ko-KR')}`);
    expect(text).toContain('담당 교사: <script>x</script>');
    expect(text).toContain('3학년 2반');
    expect(text).toContain('2명');
    expect(text).toContain('국어 & 작문');
    expect(text).not.toContain('김철수');
    expect(rows(d)).toEqual([
      ['1번', '김*수', '<img src=x onerror=alert(1)> 생태계', '92점', '핵심을 "잘" 파악함.'],
      ['2번', '이*', '-', '-', '-'],
    ]);
  });

  it('without grade or teacher shows the whole class and the placeholder, and "-" for every ungraded row', () => {
    const d = doc(
      buildPlanReport({
        plan: kInitialPlan,
        students,
        entries: { a: { answer: '답', score: '', feedback: '', graded: false } },
        grade: 0,
        classNum: 0,
      }),
    );
    const text = d.body.textContent ?? '';
    expect(text).toContain('전체 학급');
    expect(text).toContain('담당 교사: 미지정');
    expect(rows(d).map((r) => r.slice(3))).toEqual([
      ['-', '-'],
      ['-', '-'],
    ]);
    expect(text).toContain('2026 년  6 월  1 일');
  });
});
