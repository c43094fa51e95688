// The printable result report of the plan page: one HTML document where every inserted text is
// escaped and students' names are masked.
import { escapeHtml } from '../ui/escapeHtml';
import type { Plan, StudentEntry } from './performancePlan';

export function maskStudentName(name: string): string {
  const chars = Array.from(name);
  if (chars.length === 0) return '';
  if (chars.length <= 2) return chars[0] + '*';
  return chars[0] + '*'.repeat(chars.length - 2) + chars[chars.length - 1];
}

export interface ReportStudent {
  id: string;
  number: number;
  name: string;
}

export interface ReportInput {
  plan: Plan;
  students: readonly ReportStudent[];
  entries: Readonly<Record<string, StudentEntry>>;
  teacherName?: string;
  grade: number;
  classNum: number;
  today?: Date;
}

const kPlaceholderTeacher = '미지정';

// Line breaks of a text kept in the report.
function multiline(text: string): string {
  return escapeHtml(text).replace(/\r?\n/g, '<br>');
}

export function buildPlanReport({ plan, students, entries, teacherName, grade, classNum, today = new Date() }: ReportInput): string {
  const classInfo = grade ? `${grade}학년 ${classNum}반` : '전체 학급';
  const rows = students
    .map((s) => {
      const entry = entries[s.id];
      const graded = entry?.graded === true;
      const cells = [
        `${s.number}번`,
        maskStudentName(s.name),
        entry?.answer ? entry.answer : '-',
        graded ? `${entry.score}점` : '-',
        graded ? entry.feedback : '-',
      ];
      // Number, name and score stay on one line; answer and feedback take the rest.
      return `<tr>${cells.map((c, i) => `<td${i === 2 || i === 4 ? '' : ' class="fixed"'}>${multiline(c)}</td>`).join('')}</tr>`;
    })
    .join('\n');

  return `<!DOCTYPE html>
<html lang="ko">
<head>
<meta charset="utf-8">
<title>${escapeHtml(plan.title)} - 수행평가 결과 보고서</title>
<style>
  @page { margin: 15mm; }
  body { font-family: 'Malgun Gothic', 'Apple SD Gothic Neo', 'Noto Sans KR', 'Noto Sans CJK KR', sans-serif; color: #0f172a; margin: 24px; word-break: keep-all; overflow-wrap: break-word; }
  .print-button { padding: 8px 16px; border: none; border-radius: 6px; background: #2563eb; color: #fff; font-weight: 600; cursor: pointer; }
  header { display: flex; justify-content: space-between; align-items: flex-end; border-bottom: 2px solid #0f172a; padding-bottom: 12px; margin: 16px 0; }
  h1 { margin: 0; font-size: 22px; }
  .sub { margin: 4px 0 0; color: #475569; }
  .meta { text-align: right; font-size: 13px; line-height: 1.6; }
  table { width: 100%; border-collapse: collapse; margin-bottom: 20px; font-size: 13px; }
  th, td { border: 1px solid #cbd5e1; padding: 8px; text-align: left; vertical-align: top; }
  th { background: #f1f5f9; white-space: nowrap; }
  td.fixed { white-space: nowrap; }
  h2 { font-size: 16px; margin: 24px 0 8px; }
  .box { border: 1px solid #cbd5e1; padding: 12px; margin-bottom: 12px; line-height: 1.6; }
  .closing { margin-top: 32px; text-align: center; line-height: 2; }
  .closing p { margin: 0; white-space: pre-wrap; }
  @media print { .print-button { display: none; } body { margin: 0; } }
</style>
</head>
<body>
<button type="button" class="print-button" onclick="window.print()">PDF로 인쇄 / 저장</button>
<header>
  <div>
    <h1>수행평가 결과 보고서 (E2E PoC 검증)</h1>
    <p class="sub">케스트로완 지능형 교수학습 지원 플랫폼</p>
  </div>
  <div class="meta">출력일: ${escapeHtml(today.toLocaleDateString('ko-KR'))}<br>담당 교사: ${escapeHtml(teacherName || kPlaceholderTeacher)}</div>
</header>
<table>
  <tr><th>교과목</th><td>${escapeHtml(plan.subject)}</td><th>수행평가명</th><td>${escapeHtml(plan.title)}</td></tr>
  <tr><th>학급 정보</th><td>${escapeHtml(classInfo)}</td><th>전체 인원</th><td>${students.length}명</td></tr>
</table>
<h2>1. 수행평가 문항 (웹용 인식 시험지)</h2>
<div class="box"><strong>[평가 문제 및 지시사항]</strong><br>${multiline(plan.questions)}</div>
<div class="box"><strong>[평가 및 채점 세부 기준]</strong><br>${multiline(plan.criteria)}</div>
<h2>2. 학생별 수행 결과 및 채점·피드백 집계</h2>
<table class="results">
  <thead><tr><th>번호</th><th>이름</th><th>학생 답변</th><th>점수</th><th>교사 / AI 피드백 코멘트</th></tr></thead>
  <tbody>
${rows}
  </tbody>
</table>
<div class="closing">
  <p>위와 같이 수행평가 결과를 기록하고 보고합니다.</p>
  <p>2026 년  6 월  1 일</p>
  <p>케스트로완 초중고등학교장 귀하</p>
</div>
<script>window.addEventListener('load', function () { setTimeout(function () { window.print(); }, 500); });</script>
</body>
</html>`;
}
