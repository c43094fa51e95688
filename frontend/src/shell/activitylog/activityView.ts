// What the activity-log page shows of the entries: labels, filtering, paging, CSV and the report.
import { maskDetail, maskId } from './activityMask';
import { escapeHtml } from '../../ui/escapeHtml';
import type { ActivityEntry } from '../../bridge/operations.gen';

export type { ActivityEntry } from '../../bridge/operations.gen';

const LABELS: Record<string, string> = {
  'student.create': '학생 추가',
  'student.update': '학생 수정',
  'student.delete': '학생 삭제',
  'class.add': '학급 추가',
  'class.remove': '학급 제거',
  'auth.login': '로그인',
  'auth.logout': '로그아웃',
};

export function actionLabel(action: string): string {
  return LABELS[action] ?? action;
}

function pad(n: number): string {
  return String(n).padStart(2, '0');
}

// The entry's day in the teacher's own time zone: an entry at 08:30 in Korea is stored as the
// previous day in UTC and must still count for the day it happened.
export function localDay(createdAt: string): string {
  const t = new Date(createdAt);
  if (Number.isNaN(t.getTime())) return createdAt.slice(0, 10);
  return `${t.getFullYear()}-${pad(t.getMonth() + 1)}-${pad(t.getDate())}`;
}

export interface ActivityFilter {
  search: string;
  from: string;
  to: string;
}

export function filterEntries(entries: ActivityEntry[], filter: ActivityFilter): ActivityEntry[] {
  const needle = filter.search.trim().toLowerCase();
  return entries.filter((e) => {
    if (needle) {
      const haystack = `${actionLabel(e.action)} ${e.detail} ${e.action}`.toLowerCase();
      if (!haystack.includes(needle)) return false;
    }
    const day = localDay(e.created_at);
    if (filter.from && day < filter.from) return false;
    if (filter.to && day > filter.to) return false;
    return true;
  });
}

export const PAGE_SIZES = [10, 15, 20, 50, 100];

export function pageCount(shown: number, pageSize: number): number {
  return Math.max(1, Math.ceil(shown / pageSize));
}

export function buildCsv(entries: ActivityEntry[]): string {
  const lines = ['번호(No),발생 시각(Time),작업명(Action),대상 ID(Resource ID),상세 내용(Details)'];
  entries.forEach((e, i) => {
    const detail = `"${maskDetail(e.detail).replace(/"/g, '""')}"`;
    lines.push([String(i + 1), e.created_at, actionLabel(e.action), maskId(e.resource_id), detail].join(','));
  });
  return '\uFEFF' + lines.join('\n');
}

export function csvFileName(now = new Date()): string {
  return `activity_log_masked_${now.toISOString().slice(0, 10)}.csv`;
}


export function buildReport(entries: ActivityEntry[], printedAt: string): string {
  const rows = entries.length
    ? entries
        .map(
          (e, i) =>
            `<tr><td>${i + 1}</td><td>${escapeHtml(e.created_at)}</td><td><b>${escapeHtml(actionLabel(e.action))}</b></td>` +
            `<td>${escapeHtml(maskId(e.resource_id))}</td><td>${escapeHtml(maskDetail(e.detail)) || '—'}</td></tr>`,
        )
        .join('')
    : '<tr><td colspan="5">기록이 없습니다.</td></tr>';
  return `<!doctype html><html lang="ko"><head><meta charset="utf-8"><title>활동 감사 기록 보고서</title><style>
body{font-family:sans-serif;color:#1e293b;padding:24px}
h1,.meta{text-align:center}
table{width:100%;border-collapse:collapse;font-size:13px}
th{background:#f1f5f9}
th,td{border:1px solid #cbd5e1;padding:6px}
@media print{button{display:none}body{padding:0}}
</style></head><body onload="window.print()">
<h1>활동 감사 기록 보고서</h1>
<p class="meta">출력 시각: ${escapeHtml(printedAt)} | 대상 건수: ${entries.length}건 | 개인정보 마스킹 처리됨</p>
<table><thead><tr><th style="width:60px">번호</th><th style="width:150px">발생 시각</th><th style="width:120px">작업</th><th style="width:120px">대상 ID</th><th>상세 내용</th></tr></thead>
<tbody>${rows}</tbody></table></body></html>`;
}
