// Stored evaluations as the pages read them, and the two-part remark they may hold.
import { getCurriculumEvaluations } from './calls';
import type { EvalRecord } from '../bridge/operations.gen';

export type { EvalRecord };

export const kAchievementMark = '[성취수준]';
export const kNoteMark = '[특이사항]';

// Every student's evaluations, newest first; null (nothing stored) reads as none.
export async function loadEvaluations(): Promise<EvalRecord[]> {
  const list = await getCurriculumEvaluations();
  return Array.isArray(list) ? list : [];
}

export function evaluationsOf(list: readonly EvalRecord[], studentId: string): EvalRecord[] {
  return list.filter((e) => e.student_id === studentId);
}

// The text after `mark` and its blanks, up to `end` (when given and found) or the end; trimmed.
function after(text: string, mark: string, end?: string): string | null {
  const at = text.indexOf(mark);
  if (at < 0) return null;
  const rest = text.slice(at + mark.length);
  const stop = end ? rest.indexOf(end) : -1;
  return (stop >= 0 ? rest.slice(0, stop) : rest).trim();
}

export interface RemarkParts {
  achievement: string;
  note: string;
}

// The two parts of a remark that holds both markers; null for a free-text remark.
export function splitRemark(remark: string): RemarkParts | null {
  if (!remark.includes(kAchievementMark) || !remark.includes(kNoteMark)) return null;
  return { achievement: after(remark, kAchievementMark, kNoteMark) ?? '', note: after(remark, kNoteMark) ?? '' };
}

export const kDefaultAchievement = '교과 성취기준을 성실히 이수함.';

// An AI answer in the separate writing mode, taken apart into the form's two texts.
export function splitSeparateAnswer(answer: string): RemarkParts {
  const achievement = after(answer, kAchievementMark, kNoteMark) ?? kDefaultAchievement;
  const note = after(answer, kNoteMark) ?? answer.split(kAchievementMark).join('').split(kNoteMark).join('').trim();
  return { achievement, note };
}

export function separateRemark(achievement: string, note: string): string {
  return `${kAchievementMark} ${achievement.trim()} ${kNoteMark} ${note.trim()}`;
}

export type WritingMode = 'blend' | 'separate';

// The keywords the AI turns into sentences; null when there are none to send.
export function keywordText(mode: WritingMode, memo: string, achievement: string, note: string): string | null {
  if (mode === 'blend') return memo.trim() || null;
  if (!achievement.trim() && !note.trim()) return null;
  return `성취수준 키워드: ${achievement}, 특이사항 키워드: ${note}`;
}

export function remarkPrompt(mode: WritingMode, subject: string, title: string, keywords: string): string {
  const input = ['', '[입력 정보]', `- 과목: ${subject}`, `- 주제: ${title}`, `- 키워드(단어): ${keywords}`, ''];
  if (mode === 'separate') {
    return [
      '당신은 초등학교, 중학교 또는 고등학교 교사입니다. 다음 학생의 수행평가에 사용할 단어/키워드를 바탕으로 학교생활기록부 교과학습발달상황(과세특 또는 수행평가 기록)에 들어갈 성취수준(과목별 성취기준 이수 상황 명)과 특이사항/피드백을 명확히 분리하여 평어 형태로 작성해주세요.',
      ...input,
      '[조건]',
      '1. 반드시 다음 포맷을 엄격하게 지키십시오:',
      "[성취수준] <'-함', '-임' 명사형 종결어미로 끝나는 1문장의 성취수준 및 이수 상황 내용 기재>",
      "[특이사항] <'-함', '-임' 명사형 종결어미로 끝나는 1문장의 학생 특이사항 및 피드백 내용 기재>",
      '2. 학생의 이름은 직접 노출하지 마세요.',
      '3. 글머리 기호, 부연 설명 없이 오직 두 항목만 포맷에 맞춰 줄 바꿈하여 출력하세요.',
      '',
      '[생성 결과]:',
    ].join('\n');
  }
  return [
    '당신은 초등학교, 중학교 또는 고등학교 교사입니다. 다음 학생의 수행평가에 사용할 단어/키워드를 바탕으로 학교생활기록부 교과학습발달상황(과세특 또는 수행평가 기록)에 들어갈 만한 자연스러운 평어 문장으로 바꿔주세요.',
    ...input,
    '[조건]',
    "1. 반드시 '-함.', '-임.', '-보임.', '-우수함.' 등 명사형 종결어미로 끝나는 완성된 문장 형태로 작성하세요.",
    '2. 학생의 이름은 직접 노출하지 마세요.',
    '3. 글머리 기호, 부연 설명 없이 오직 완성된 1~2문장만 한 줄로 출력하세요.',
    '',
    '[생성된 문장]:',
  ].join('\n');
}

export function scoreColor(score: number): string {
  if (score >= 80) return 'var(--color-success)';
  if (score >= 50) return 'var(--color-amber)';
  return 'var(--color-danger)';
}

export const kLevelColors: Readonly<Record<string, { background: string; color: string }>> = {
  상: { background: 'var(--color-success-soft)', color: 'var(--color-success)' },
  중: { background: 'var(--color-amber-soft)', color: 'var(--color-amber)' },
  하: { background: 'var(--color-danger-soft)', color: 'var(--color-danger)' },
};
