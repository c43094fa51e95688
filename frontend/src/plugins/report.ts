// The printed result report: one HTML document written into a new window. Every text from the
// service is escaped, and only page images given as data URLs are drawn.
import type { UserRecord } from '../ui/user';
import { wholeNumber } from '../ui/user';
import { assessmentLabel, type QuestionRecord } from './questionRecord';
import { answerOf, integritySigns, maskName, submissionTotal, type ResultsRecord, type Submission } from './submissions';
import { escapeHtml } from '../ui/escapeHtml';

export const koreanDate = (d: Date) => `${d.getFullYear()}년 ${d.getMonth() + 1}월 ${d.getDate()}일`;
// The closing line's spaced form, as the school's paper forms have it.
export const footerDate = (d: Date) => `${d.getFullYear()} 년  ${d.getMonth() + 1} 월  ${d.getDate()} 일`;

export function getIntegrityHtml(s: Submission): string {
  const signs = integritySigns(s);
  return signs.length > 0 ? signs.map(escapeHtml).join('<br>') : '<span class="muted">특이사항 없음</span>';
}

export interface ReportInput {
  scope: 'assignment' | 'assessment';
  user: UserRecord;
  results: ResultsRecord;
  questions: QuestionRecord[];
  // The console's feedback fields by submission id.
  feedback: Record<string, string>;
  today: Date;
}

const isPageImage = (src: unknown): src is string => typeof src === 'string' && src.startsWith('data:image/');

function questionBox(q: QuestionRecord, i: number): string {
  const head = `Q${i + 1}. [${escapeHtml(assessmentLabel(q.type))} - ${escapeHtml(q.points)}점] ${escapeHtml(q.prompt ?? '')}`;
  let options = '';
  if (q.type === 'multiple_choice' && Array.isArray(q.options) && q.options.length > 0) {
    const items = q.options.map((o, n) =>
      String(n + 1) === String(q.correct_answer ?? '')
        ? `<li><strong style="color:#1e3a8a">${escapeHtml(o)} [정답]</strong></li>`
        : `<li>${escapeHtml(o)}</li>`,
    );
    options = `<ol class="options">${items.join('')}</ol>`;
  }
  return `<div class="question"><div class="question-head">${head}</div>${options}</div>`;
}

function answerLines(s: Submission, questions: QuestionRecord[]): string {
  return questions
    .map((q, i) => {
      const answer = answerOf(s, q.id).trim();
      const shown = escapeHtml(answer || '-');
      if (q.type === 'essay') return `<div>Q${i + 1}: <span style="color:#334155">${shown}</span></div>`;
      const right = answer !== '' && answer === String(q.correct_answer ?? '').trim();
      const mark = right ? '<span class="right">○</span>' : '<span class="wrong">✕</span>';
      return `<div>Q${i + 1}: ${shown} ${mark}</div>`;
    })
    .join('');
}

export function buildReportHtml({ scope, user, results, questions, feedback, today }: ReportInput): string {
  const assignment = results.assignment ?? {};
  const submissions = results.submissions ?? [];
  const title = assignment.title ?? '';
  const grade = wholeNumber(user.grade);
  const classInfo = grade ? `${grade}학년 ${wholeNumber(user.classNum)}반` : '전체 학급';
  let images: unknown = [];
  try {
    images = JSON.parse(assignment.background_images_json ?? '[]');
  } catch {
    // no pages to show
  }
  const pages = (Array.isArray(images) ? images : [])
    .map((src, n) =>
      isPageImage(src)
        ? `<div class="sheet"><div class="sheet-title">[웹용 인식 평가지 - 제 ${n + 1} 페이지]</div><img src="${escapeHtml(src)}" alt=""></div>`
        : '',
    )
    .join('');
  const rows = submissions
    .map((s) => {
      const typed = feedback[String(s.id)];
      const stored = (s.subjective_grades_json as { feedback?: unknown } | undefined)?.feedback;
      const note = typed !== undefined && typed !== '' ? typed : typeof stored === 'string' ? stored : '';
      return `<tr><td>${escapeHtml(s.number ?? '-')}번</td><td>${escapeHtml(maskName(s.student_name))}</td><td>${answerLines(s, questions)}</td><td>${escapeHtml(submissionTotal(s))}점</td><td>${getIntegrityHtml(s)}</td><td>${escapeHtml(note)}</td></tr>`;
    })
    .join('');

  return `<!DOCTYPE html>
<html lang="ko"><head><meta charset="utf-8"><title>${escapeHtml(title)} - 결과 보고서</title>
<style>
body { font-family: 'Malgun Gothic', 'Noto Sans CJK KR', sans-serif; margin: 30px; color: #0f172a; word-break: keep-all; }
@media print { body { margin: 15mm; } .no-print { display: none; } }
header { display: flex; justify-content: space-between; align-items: flex-end; border-bottom: 2px solid #1e3a8a; padding-bottom: 12px; }
h1 { margin: 0; font-size: 22px; color: #1e3a8a; }
.sub { margin: 4px 0 0; color: #475569; }
.meta { text-align: right; font-size: 13px; line-height: 1.6; }
table { width: 100%; border-collapse: collapse; margin: 16px 0; font-size: 13px; }
th, td { border: 1px solid #cbd5e1; padding: 6px 8px; vertical-align: top; text-align: left; }
th { background: #f1f5f9; }
h2 { font-size: 16px; margin: 28px 0 10px; }
.question { border: 1px solid #cbd5e1; border-radius: 6px; padding: 10px 12px; margin-bottom: 8px; }
.question-head { font-weight: 600; }
.options { margin: 6px 0 0; }
.sheet { margin: 14px 0; page-break-inside: avoid; }
.sheet-title { font-size: 13px; color: #475569; margin-bottom: 4px; }
.sheet img { max-width: 800px; width: 100%; border: 1px solid #e2e8f0; }
.right { color: #15803d; font-weight: 700; }
.wrong { color: #dc2626; font-weight: 700; }
.muted { color: #94a3b8; }
footer { margin-top: 40px; text-align: center; line-height: 2.2; }
.print { padding: 8px 16px; margin-bottom: 16px; border: 0; border-radius: 6px; background: #1e3a8a; color: #fff; font: inherit; cursor: pointer; }
</style></head>
<body>
<button type="button" class="print no-print" id="print-report">PDF로 인쇄 / 저장</button>
<header><div><h1>${scope === 'assessment' ? '지능형 평가 배포 결과 보고서' : '지능형 과제 배포 결과 보고서'}</h1><p class="sub">케스트로완 지능형 교수학습 지원 플랫폼</p></div>
<div class="meta">출력일: ${escapeHtml(koreanDate(today))}<br>담당 교사: ${escapeHtml(user.name ?? '')}</div></header>
<table><tr><th>교과목</th><td>${escapeHtml(assignment.subject_tag || '공통')}</td><th>과제/평가명</th><td>${escapeHtml(title)}</td></tr>
<tr><th>학급 정보</th><td>${escapeHtml(classInfo)}</td><th>전체 인원</th><td>${submissions.length}명 제출 완료 (제출율 100%)</td></tr></table>
<h2>1. 문항 분석 및 웹용 인식 평가지 문제 화면</h2>
${questions.map(questionBox).join('')}
${pages}
<h2>2. 학생별 수행 결과 및 채점·피드백 집계</h2>
<table><thead><tr><th>번호</th><th>이름</th><th>문항별 답변 상태</th><th>총점</th><th>부정행위 / 무결성</th><th>교사 / AI 피드백 코멘트</th></tr></thead>
<tbody>${rows}</tbody></table>
<footer><p>위와 같이 과제 및 평가 수행 결과를 기록하고 보고합니다.</p><p>${footerDate(today)}</p><p>케스트로완 초중고등학교장 귀하</p></footer>
</body></html>`;
}

// Writes the report into a new window, whose print dialog opens by itself shortly after loading.
// Answers false when the window was blocked.
export function openReport(html: string, opener: Pick<Window, 'open'> = window): boolean {
  const popup = opener.open('', '_blank', 'width=900,height=800');
  if (!popup) return false;
  const print = () => popup.print();
  popup.document.open();
  popup.document.write(html);
  popup.document.close();
  popup.document.getElementById('print-report')?.addEventListener('click', print);
  const later = () => popup.setTimeout(print, 500);
  if (popup.document.readyState === 'complete') later();
  else popup.addEventListener('load', later, { once: true });
  return true;
}
