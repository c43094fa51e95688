// Votes and surveys of the school server: their options, their state at a moment, the tally's
// lines, and the body of a new vote.
import { fromLocalField } from './localTime';

export interface Vote {
  id: string | number;
  title: string;
  content?: string;
  target_roles?: string;
  options?: unknown;
  starts_at?: string | null;
  ends_at?: string | null;
  created_at?: string | null;
  author_id?: string | number | null;
  my_vote_option?: number | null;
  my_extra_text?: string | null;
}

export interface VoteStats {
  total?: number;
  option_counts?: Record<string, number> | number[] | null;
  extra_texts?: Record<string, string[]> | string[][] | null;
}

export interface Submission {
  id: string | number;
  option_idx: number;
  extra_text?: string | null;
  status: string;
  rejection_reason?: string | null;
  user_name?: string | null;
  user_grade?: number | null;
  user_class?: number | null;
  user_number?: number | null;
}

export type VoteState = 'ended' | 'waiting' | 'open';

export const kFreeTextWord = '기타';
export const isFreeText = (option: string) => option.includes(kFreeTextWord);

// `trimmed` is for the cards; the tally shows comma-separated items as they stand.
export function parseVoteOptions(options: unknown, trimmed: boolean): string[] {
  if (Array.isArray(options)) return options.map(String);
  if (typeof options !== 'string') return [];
  let value: unknown;
  try {
    value = JSON.parse(options);
  } catch {
    if (options === '') return [];
    const items = options.split(',');
    return trimmed ? items.map((s) => s.trim()) : items;
  }
  if (Array.isArray(value)) return value.map(String);
  if (typeof value === 'string') return [value];
  return [];
}

const timeOf = (text: unknown) => (typeof text === 'string' && text ? new Date(text).getTime() : Number.NaN);
const startOf = (vote: Vote) => timeOf(vote.starts_at || vote.created_at);

export function voteState(vote: Vote, now: Date): VoteState {
  const at = now.getTime();
  if (timeOf(vote.ends_at) < at) return 'ended';
  if (startOf(vote) > at) return 'waiting';
  return 'open';
}

export const kStateLabels: Record<VoteState, string> = { ended: '종료됨', waiting: '진행 대기', open: '진행 중' };

// The layout's badge: votes under way that the teacher has not answered.
export function countUnansweredOpen(list: unknown, now: Date): number {
  if (!Array.isArray(list)) return 0;
  const at = now.getTime();
  return list.filter((v) => {
    if (!v || typeof v !== 'object') return false;
    const vote = v as Vote;
    return !(startOf(vote) > at) && timeOf(vote.ends_at) > at && (vote.my_vote_option === null || vote.my_vote_option === undefined);
  }).length;
}

export interface TallyLine {
  text: string;
  count: number;
  percent: number;
  leads: boolean;
  extras: string[];
}

const at = <T,>(table: Record<string, T> | T[] | null | undefined, i: number): T | undefined =>
  table ? (table as Record<string, T>)[String(i)] : undefined;

export function tallyLines(options: readonly string[], stats: VoteStats): TallyLine[] {
  const total = typeof stats.total === 'number' ? stats.total : 0;
  const counts = Object.values(stats.option_counts ?? {}).filter((n): n is number => typeof n === 'number');
  const most = counts.length ? Math.max(...counts) : 0;
  return options.map((text, i) => {
    const count = Number(at(stats.option_counts, i)) || 0;
    const percent = total > 0 ? (count / total) * 100 : 0;
    const extras = at(stats.extra_texts, i);
    return { text, count, percent, leads: percent > 0 && count === most, extras: Array.isArray(extras) ? extras.map(String) : [] };
  });
}

export const percentText = (percent: number) => `(${percent.toFixed(1)}%)`;

export const kStatusLabels: Record<string, string> = { pending: '승인 대기', approved: '승인 완료', rejected: '반려됨' };

export function submitterLine(s: Submission): string {
  let line = '';
  if ((s.user_grade ?? 0) > 0) line += `${s.user_grade}학년 ${s.user_class ?? 0}반 `;
  if ((s.user_number ?? 0) > 0) line += `${s.user_number}번 `;
  return line + (s.user_name || '학생');
}

export const optionText = (options: readonly string[], index: number) =>
  index >= 0 && index < options.length ? options[index] : `옵션 ${index}`;

// --- a new vote -------------------------------------------------------------------------------

export interface VoteDraft {
  title: string;
  content: string;
  audience: string[];
  options: string[];
  start: string;
  end: string;
}

export interface NewVoteBody {
  title: string;
  content: string;
  target_roles: string;
  options: string;
  starts_at: string;
  ends_at: string;
}

export const kNoDescription = '별도의 상세 설명이 없습니다.';
export const kTitleRequired = '제목을 입력하세요';
export const kTwoOptions = '최소 2개의 선택지를 입력하세요';
export const kEndBeforeStart = '종료 일시가 시작 일시보다 빠를 수 없습니다.';

export function newVoteBody(draft: VoteDraft): { body: NewVoteBody } | { warning: string } {
  if (draft.title.trim() === '') return { warning: kTitleRequired };
  const options = draft.options.map((o) => o.trim()).filter((o) => o !== '');
  if (options.length < 2) return { warning: kTwoOptions };
  const start = fromLocalField(draft.start);
  const end = fromLocalField(draft.end);
  // A field left incomplete has no moment to send.
  if (!start || !end || start.getTime() >= end.getTime()) return { warning: kEndBeforeStart };
  return {
    body: {
      title: draft.title,
      content: draft.content === '' ? kNoDescription : draft.content,
      target_roles: draft.audience.join(','),
      options: JSON.stringify(options),
      starts_at: start.toISOString(),
      ends_at: end.toISOString(),
    },
  };
}

export const kTeacherTemplate = {
  title: '교직원 회의 안건(연수) 의견 수렴',
  content: '선생님들의 원활한 연수 진행을 위해 사전 의견을 수렴하고자 합니다. 자유롭게 선택해 주십시오.',
  audience: ['DEREZOR'],
  options: ['1안 동의', '2안 동의', '기타 의견'],
};
