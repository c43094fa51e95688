// What the subject-learning page derives from the school, the class and its rows: the subject
// lists, the local-storage keys, the standards dialog's level and filter, and the copy texts.
import type { RosterStudent } from './neisCopy';

export type RowStatus = 'idle' | 'generating' | 'refining' | 'done' | 'error';

export interface RemarkRow {
  text: string;
  status: RowStatus;
  // The last remark that is the student's own (stored, generated or typed), kept through a failed
  // attempt so the failure never replaces it in the store.
  kept: string;
}

export type RemarkRows = Record<string, RemarkRow>;

export const emptyRow: RemarkRow = { text: '', status: 'idle', kept: '' };

const kElementaryLower = ['국어', '수학', '바른 생활', '슬기로운 생활', '즐거운 생활', '안전한 생활', '창의적 체험활동', '기타'];
const kElementaryMiddle = ['국어', '영어', '수학', '사회', '과학', '도덕', '음악', '미술', '체육', '창의적 체험활동', '기타'];
const kElementaryUpper = ['국어', '영어', '수학', '사회', '과학', '도덕', '실과', '음악', '미술', '체육', '창의적 체험활동', '기타'];
const kMiddle = ['국어', '도덕', '사회', '역사', '수학', '과학', '기술·가정', '체육', '음악', '미술', '영어', '정보', '한문', '창의적 체험활동', '기타'];
const kHigh = ['국어', '수학', '영어', '한국사', '사회탐구', '과학탐구', '체육', '예술', '기술·가정', '제2외국어/한문', '교양', '진로와 직업', '기타'];

export function defaultSubjects(school: string, grade: number): string[] {
  if (school.includes('중학') || school.includes('중등')) return [...kMiddle];
  if (school.includes('고등') || school.includes('고교')) return [...kHigh];
  if (grade === 1 || grade === 2) return [...kElementaryLower];
  if (grade === 3 || grade === 4) return [...kElementaryMiddle];
  return [...kElementaryUpper];
}

export function subjectList(school: string, grade: number, custom: readonly string[]): string[] {
  return [...new Set([...defaultSubjects(school, grade), ...custom])];
}

const schoolPart = (school: string) => school || 'default';

export function customSubjectsKey(school: string, grade: number): string {
  return `subject_learning_custom_${schoolPart(school)}_${grade || 'all'}`;
}

export function standardsKey(school: string, grade: number, classNum: number, subject: string): string {
  return `subject_learning_standards_${schoolPart(school)}_${grade}_${classNum}_${subject || 'none'}`;
}

// The texts stored under a key, or [] when nothing readable is there.
export function storedTexts(key: string): string[] {
  try {
    const list = JSON.parse(localStorage.getItem(key) ?? '');
    return Array.isArray(list) ? list.filter((t): t is string => typeof t === 'string') : [];
  } catch {
    return [];
  }
}

export function storeTexts(key: string, texts: readonly string[]): void {
  try {
    localStorage.setItem(key, JSON.stringify(texts));
  } catch (err) {
    console.error('로컬 저장소에 쓰지 못했습니다', err);
  }
}

export const nonBlank = (texts: readonly string[]) => texts.filter((t) => t.trim() !== '');

export const codePointLength = (text: string) => [...text].length;

// The school level the standards are looked up for.
export function standardsSchoolLevel(school: string, grade: number): string {
  const name = school.toLowerCase();
  if (name.includes('초등')) return '초등학교';
  if (name.includes('고등') || name.includes('고교')) return '고등학교';
  if (name.includes('중')) return '중학교';
  if (grade >= 4) return '초등학교';
  return '';
}

const comparable = (subject: string) => subject.replace(/[^A-Za-z0-9가-힣]/g, '');

// The dialog's preset filter for the page's subject among the loaded standards' subjects.
export function presetSubjectFilter(subjects: readonly string[], pageSubject: string): string {
  if (subjects.length === 0) return '';
  const wanted = comparable(pageSubject);
  const equal = subjects.find((s) => comparable(s) === wanted);
  if (equal !== undefined) return equal;
  const near = subjects.find((s) => {
    const c = comparable(s);
    return c.includes(wanted) || wanted.includes(c);
  });
  return near ?? subjects[0];
}

// A row whose text is the student's remark, not a failure or nothing.
export const hasRemark = (row: RemarkRow | undefined): row is RemarkRow =>
  row !== undefined && row.status !== 'error' && row.text !== '';

// What the store keeps: student id to remark, for every student with one; a failed attempt keeps
// the student's earlier remark.
export function storedResults(roster: readonly RosterStudent[], rows: RemarkRows): Record<string, string> {
  const out: Record<string, string> = {};
  for (const s of roster) {
    const row = rows[s.id];
    if (!row) continue;
    const text = row.status === 'error' ? row.kept : row.text;
    if (text !== '') out[s.id] = text;
  }
  return out;
}

export function allResultsText(roster: readonly RosterStudent[], rows: RemarkRows): string {
  return roster
    .filter((s) => hasRemark(rows[s.id]))
    .map((s) => `[${s.number}번 ${s.name}]\n${rows[s.id].text}`)
    .join(`\n\n${'─'.repeat(16)}\n\n`);
}

// The rows of a roster from the stored results text; unknown or unreadable entries give empty rows.
export function rowsFromStored(roster: readonly RosterStudent[], stored: Record<string, unknown>): RemarkRows {
  const rows: RemarkRows = {};
  for (const s of roster) {
    const text = stored[s.id];
    rows[s.id] = typeof text === 'string' && text !== '' ? { text, status: 'done', kept: text } : { ...emptyRow };
  }
  return rows;
}
