// The behaviour-and-overall-opinion draft of one student: the data block and the prompt built from
// the student's records, the clean-up of the model's answer and the message a failure shows.
import { errorText, isConnectionFailure, kServerConnectingMessage } from './counselingAi';
import { isLifeRecordType, kLifeTypePrefix } from './counselingModes';
import type { EvalRecord } from './evaluations';
import type { StoredNote } from './neisCopy';
import type { OpinionRecord } from '../bridge/operations.gen';

export const kOpinionTaskType = 'student_record';

export type { OpinionRecord };

export interface BlockStudent {
  id: string;
  number?: number;
  name: string;
}

export function currentText(list: readonly OpinionRecord[], studentId: string): string {
  return list.find((o) => o.student_id === studentId)?.content ?? '';
}

// The list with the student's text replaced, or added when the student had none.
export function withText(list: readonly OpinionRecord[], studentId: string, content: string): OpinionRecord[] {
  const at = list.findIndex((o) => o.student_id === studentId);
  if (at < 0) return [...list, { id: '', student_id: studentId, content, created_at: new Date().toISOString() }];
  const next = [...list];
  next[at] = { ...next[at], content };
  return next;
}

const dayOf = (date: unknown) => (typeof date === 'string' ? date.split('T')[0] : '');
const textOf = (value: unknown) => (typeof value === 'string' ? value : '');
const joined = (items: readonly string[]) => (items.length === 0 ? '없음' : items.join(' | '));

export function studentBlock(student: BlockStudent, notes: readonly StoredNote[], evaluations: readonly EvalRecord[]): string {
  const counsel: string[] = [];
  const life: string[] = [];
  for (const n of notes) {
    const type = textOf(n.type);
    const head = `${dayOf(n.date)} [`;
    const tail = `] 내용: ${textOf(n.content)}`;
    if (isLifeRecordType(type)) life.push(head + type.replace(kLifeTypePrefix, '') + tail);
    else counsel.push(head + (type === '' ? '일반' : type) + tail);
  }
  const evals = evaluations
    .filter((e) => e.student_id === student.id)
    .map((e) => `[${e.evaluation_type}] ${e.subject} ${e.score}점 ${e.feedback ? `- ${e.feedback}` : ''}`);
  return (
    `[${student.number ?? ''}번 ${student.name} 학생]\n` +
    `- 상담 기록: ${joined(counsel)}\n` +
    `- 생활 기록 (행동특성 영역 최우선 반영 요망): ${joined(life)}\n` +
    `- 평가 기록 (종합의견 영역 최우선 반영 요망): ${joined(evals)}\n`
  );
}

const kPromptHead = [
  "당신은 초등학교 교사입니다. 다음 학생의 [상담 기록], [생활 기록], [평가 기록] 만을 바탕으로 교육부 '학교생활기록부 기재요령'을 엄격하게 준수하여 <행동특성 및 종합의견>을 하나로 이어서 작성하세요.",
  '',
  '[필수 반영 사항 - 중요]',
  '* [생활 기록]의 내용은 반드시 학생의 개인적인 <행동특성> 부분으로 해석하여 문단의 앞부분에 작성하세요.',
  '* [평가 기록(수행평가)]의 내용은 반드시 학생의 학업 성취도 및 교과 <종합의견> 부분으로 해석하여 문단의 뒷부분에 이어지게 작성하세요.',
  '* [상담 기록]은 행동특성과 종합의견 전반적인 맥락에 자연스럽게 녹여내세요.',
  '',
  '[필수 기본 규칙]',
  "1. 반드시 모든 문장은 '-함.', '-임.', '-보임.', '-함양함.' 등 명사형 종결어미로 끝내야 합니다. ('~습니다', '~해요' 절대 금지)",
  '2. 줄바꿈 없이 하나의 문단(단락)으로만 작성하세요. ',
  '3. 글머리 기호(-, *, 1. 등)나 소제목을 절대 사용하지 마세요.',
  '4. 인사말, 부연 설명 없이 오직 350자 내외의 본문 텍스트만 출력하세요.',
  '5. 부정적인 내용이 있다면 이를 극복하기 위한 노력이나 긍정적인 변화 과정으로 순화하여 작성하세요.',
  '6. 작성 시 학생의 이름(성명)을 본문에 직접 언급하거나 노출하지 마세요.',
  "7. '국어', '수학' 등 특정 교과목 명칭을 노출하여 언급하지 마세요. (예: '수업 시간에~', '단원 평가에서~' 등으로 대체)",
  "8. 문장의 시작이나 중간에 '학생은', '이 학생은', '본 학생은' 등의 주어를 절대 사용하지 마세요. 주어를 생략하고 바로 서술어 위주로 자연스럽게 작성하세요.",
  '',
  '[학생 데이터]',
];

export function opinionPrompt(block: string): string {
  return [...kPromptHead, `${block}\n`, '[위 학생에 대한 행동특성 및 종합의견 작성본 (오직 본문 내용만 출력)]'].join('\n');
}

// "학생은" and the blanks after it, with a determiner word right before it. The determiner must
// stand as a word of its own, so the "이" ending a word such as "같이" is kept.
const kSubjectWords = /(?:(?<![\p{L}\p{N}])[이그본위] )?학생은\s*/gu;

export function cleanOpinionAnswer(answer: unknown): string {
  return textOf(answer).trim().replace(kSubjectWords, '');
}

export function draftFailureMessage(err: unknown): string {
  const text = errorText(err);
  return isConnectionFailure(text) ? kServerConnectingMessage : `생성 중 오류 발생: ${text}`;
}
