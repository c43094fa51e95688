// Submissions of the results console: masked names, totals and the integrity signs.
import type { QuestionRecord } from './questionRecord';

export interface Submission {
  id: string | number;
  student_id?: string | number;
  student_name?: string;
  grade?: number;
  class_num?: number;
  number?: number;
  answers_json?: unknown;
  auto_score?: number;
  max_score?: number;
  subjective_grades_json?: unknown;
  integrity_json?: { paste_count?: number; pasted_ratio?: number; duration_ms?: number } | null;
  similarity?: { max?: number; peer?: string } | null;
  total_score?: number | null;
}

export interface ResultsRecord {
  assignment?: {
    title?: string;
    subject_tag?: string;
    background_images_json?: string;
    payload_json?: { questions_json?: unknown } | null;
  } | null;
  submissions?: Submission[] | null;
}

// Counted in code points, so a name with characters outside the basic plane is masked whole.
export function maskName(name: string | null | undefined): string {
  const chars = Array.from(name ?? '');
  if (chars.length === 0) return '';
  if (chars.length <= 2) return `${chars[0]}*`;
  return `${chars[0]}${'*'.repeat(chars.length - 2)}${chars[chars.length - 1]}`;
}

// An object the service may also send as JSON text; anything else is an empty object.
export function readObject(value: unknown): Record<string, unknown> {
  let v = value;
  if (typeof v === 'string') {
    try {
      v = JSON.parse(v);
    } catch {
      return {};
    }
  }
  return v && typeof v === 'object' && !Array.isArray(v) ? { ...(v as Record<string, unknown>) } : {};
}

export function submissionTotal(s: Submission): number {
  const given = Number(s.total_score);
  if (Number.isFinite(given) && given !== 0) return given;
  let total = Number(s.auto_score) || 0;
  for (const grade of Object.values(readObject(s.subjective_grades_json))) {
    if (grade && typeof grade === 'object') total += Number((grade as { score?: unknown }).score) || 0;
  }
  return total;
}

export const maxScore = (s: Submission) => (s.max_score === undefined || s.max_score === null ? 100 : Number(s.max_score));

export const storedFeedback = (s: Submission): string => {
  const value = readObject(s.subjective_grades_json).feedback;
  return typeof value === 'string' ? value : '';
};

// The grade object with the teacher's text left out, as the card shows it; null when nothing else is there.
export function gradeDetail(s: Submission): string | null {
  const { feedback: _feedback, ...rest } = readObject(s.subjective_grades_json);
  return Object.keys(rest).length > 0 ? JSON.stringify(rest) : null;
}

// The console's signs, in the order they are shown; the report lists the same.
export function integritySigns(s: Submission): string[] {
  const signs: string[] = [];
  const integrity = s.integrity_json ?? {};
  const pastes = Number(integrity.paste_count) || 0;
  if (pastes > 0) signs.push(`📋 붙여넣기 ${pastes}회 ${(Number(integrity.pasted_ratio) || 0) >= 0.5 ? '⚠ 위험' : ''}`.trim());
  const seconds = Math.round((Number(integrity.duration_ms) || 0) / 1000);
  if ((Number(integrity.duration_ms) || 0) > 0) signs.push(`⏱ ${seconds}초`);
  const similar = Number(s.similarity?.max) || 0;
  if (similar >= 60) signs.push(`🔁 유사도 ${similar}% (${maskName(s.similarity?.peer)})`);
  return signs;
}

export const essayQuestions = (questions: QuestionRecord[]) => questions.filter((q) => q.type === 'essay');

export const answerOf = (s: Submission, questionId: string): string => {
  const value = readObject(s.answers_json)[questionId];
  if (value === undefined || value === null) return '';
  return typeof value === 'string' ? value : JSON.stringify(value);
};
