// The AI sentence of a note: the prompt built from the teacher's words, the clean-up of the
// local model's answer and the message a failure shows.
import type { CounselingMode } from './counselingModes';

export const kCounselTaskType = 'counsel_opinion';
export const kEmptyAnswerError = 'AI가 빈 응답을 반환했습니다.';
export const kServerConnectingMessage = '서버 연결 중입니다. 잠시 후에 다시 시도해 주세요.';

export function buildCounselPrompt(mode: CounselingMode, text: string): string {
  const life = mode === 'liferecord';
  const lines = [
    '[시스템 지시사항]',
    `당신은 ${life ? '중,고등학교 교사' : '전문 상담사'}입니다. 교사가 학생의 특성에 대해 선택한 단어나 입력한 문장을 바탕으로, 교육부 기재요령에 맞는 전문적이고 자연스러운 하나의 완성된 문장으로 작성해주세요.`,
    '',
    '[규칙]',
    `1. ${life ? '반드시 "~함", "~임"과 같은 명사형 종결어미를 사용할 것.' : '부드럽고 객관적인 문체로 작성할 것.'}`,
    '2. 부정적인 내용이 있다면, 긍정적인 방향성이나 발전 가능성을 시사하는 방향으로 순화할 것.',
    '3. 길이는 1~2문장을 넘지 않게 간결하게 작성할 것.',
  ];
  if (life) {
    lines.push(
      '4. (매우 중요) 다른 학생들과 내용이나 표현이 겹치지 않도록, 주어진 특성들의 나열 순서를 능동적으로 바꾸고 동의어/유사 표현을 섞어 최소 12가지 이상의 다양한 문장 구조 패턴 중 하나를 무작위로 사용하여 다채롭게 조합할 것.',
      '5. 학생의 이름이나 국어, 수학 등 특정 교과목 명칭을 직접 언급하지 말 것.',
    );
  }
  lines.push(
    `${life ? '6.' : '4.'} 서론, 인사말, 대화체 금지. (예: "규칙에 따라 재구성하면", "수정된 문장은" 등의 말은 절대 금지하고 순수 문장만 출력할 것)`,
    '',
    '[입력 내용]',
    text,
    '',
    '작성된 문장 (오직 완성된 문장만 출력):',
  );
  return lines.join('\n');
}

const kLeadIn = /^(?:규칙에 따라|다음과 같이|수정된)[\s\S]*?:/i;
const kQuote = /["']/;

// Removes a lead-in that runs to the first colon, then one quotation mark at each end.
export function cleanAnswer(answer: string): string {
  let text = answer.trim().replace(kLeadIn, '').trim();
  if (text.length > 0 && kQuote.test(text[0])) text = text.slice(1);
  if (text.length > 0 && kQuote.test(text[text.length - 1])) text = text.slice(0, -1);
  return text.trim();
}

const kConnectionSigns = ['404', '502', 'refused', 'HTTP ', 'connectex', 'network error'];

export function errorText(err: unknown): string {
  if (typeof err === 'string') return err;
  if (err instanceof Error) return err.message;
  return String(err ?? '');
}

// A failure text that says the model server could not be reached.
export function isConnectionFailure(text: string): boolean {
  return kConnectionSigns.some((sign) => text.includes(sign));
}

export function aiFailureMessage(err: unknown): string {
  const text = errorText(err);
  if (isConnectionFailure(text)) return kServerConnectingMessage;
  return `AI 생성 중 오류가 발생했습니다: ${text}`;
}
