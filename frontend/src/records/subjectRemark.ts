// One student's subject remark from the teacher's base sentences, on a local model: a writing pass
// that varies the sentences per student, then a proofreading pass; both answers are cleaned and
// put into the nominal endings the school record requires.
import { noLocalModelMessage, routeAITask } from '../ai/modelRouting';
import { generateAISyncTiered } from './calls';

export const REMARK_TASK_TYPE = 'student_evaluation';

export const REMARK_RULES = [
  '[교육부 학교생활기록부 기재요령 - 세부능력 및 특기사항 필수 규칙]',
  '1. 모든 문장은 반드시 명사형 종결어미로 끝낼 것',
  '   - 허용: ~함. / ~음. / ~임. / ~됨. / ~보임. / ~탁월함. / ~뛰어남. / ~돋보임. / ~노력함. / ~발휘함.',
  '   - 허용 예시: "수업에 적극적으로 참여함." "문제 해결 능력이 뛰어남." "협력하는 자세가 인상적임."',
  '   - 절대 금지: ~습니다. / ~합니다. / ~했어요. / ~해요. / ~한다. / ~했다. / ~것이다. / ~겠다.',
  '2. 학생 이름·번호를 본문에 직접 노출 금지',
  '3. 해당 교과명을 본문에 직접 표기 금지 (예: "국어 수업에서" → 금지, 그냥 "수업에서"로 작성)',
  '4. 특정 대학명·대회명·소논문·공인어학시험 관련 내용 기재 금지',
  '5. 글머리 기호(•, *, -, 번호 등) 분리 금지, 단일 단락으로 작성할 것',
  '6. "첫째,", "둘째," 등 순서를 나열하는 표현이나 "1.", "2." 등의 숫자 번호 매기기를 절대 사용하지 말고, 자연스럽게 이어지는 하나의 글로 완성할 것',
  '7. 200자 이상 400자 이내',
].join('\n');

export const REMARK_VIEWPOINTS: readonly string[] = [
  '문장 순서를 재배열하고 연결어를 바꾸는 방식',
  '핵심 동사와 형용사를 유사어로 교체하는 방식',
  '문장 구조(주어-서술어 배치)를 바꾸는 방식',
  '관찰 초점을 달리하여 다른 측면을 부각하는 방식',
];

export type RemarkStatus = 'refining';
export type GenerateFn = (prompt: string) => Promise<string>;
// A number in [0, 1), as Math.random gives.
export type RandomSource = () => number;

const kQuotedRemarks = 3;
const kQuotedLength = 80;

export function viewpointOf(variantIndex: number): string {
  return REMARK_VIEWPOINTS[((variantIndex % 4) + 4) % 4];
}

const codePoints = (text: string) => [...text];

// Two or three of more than two sentences, else all, each picked at random without repetition.
export function pickBaseSentences(sentences: readonly string[], random: RandomSource = Math.random): string[] {
  const pool = [...sentences];
  const count = pool.length > 2 ? 2 + Math.min(1, Math.floor(random() * 2)) : pool.length;
  const picked: string[] = [];
  while (picked.length < count) {
    const index = Math.min(pool.length - 1, Math.floor(random() * pool.length));
    picked.push(pool.splice(index, 1)[0]);
  }
  return picked;
}

function standardsBlock(standards: readonly string[]): string {
  if (standards.length === 0) return '';
  return [
    '[성취기준 (교사 입력, 참고용)]',
    ...standards.map((s, i) => `${i + 1}. ${s}`),
    '',
    '※ 위 성취기준 문구를 그대로 복사하지 말고, 학생의 성취수준 특성·학습활동 참여도·태도·변화와 성장 정도가 드러나도록 자연스럽게 문장에 녹여 쓸 것.',
    '',
  ].join('\n');
}

export function earlierRemarksBlock(earlier: readonly string[]): string {
  const quoted = earlier.slice(-kQuotedRemarks);
  if (quoted.length === 0) return '';
  return [
    '',
    '[이미 생성된 다른 학생 문장들 — 아래 문장들과 겹치지 않게 작성할 것]',
    ...quoted.map((r, i) => `(${i + 1}) ${codePoints(r).slice(0, kQuotedLength).join('')}…`),
  ].join('\n');
}

export function writingPrompt(subject: string, standards: readonly string[], base: string, variantIndex: number,
  earlier: readonly string[]): string {
  return [
    '당신은 학교생활기록부 "교과학습발달상황(세부능력 및 특기사항)" 작성 전문 AI입니다.',
    '',
    REMARK_RULES,
    earlierRemarksBlock(earlier),
    '',
    `[교과목]: ${subject}`,
    standardsBlock(standards),
    '[기본 문장 (교사 입력)]:',
    base,
    '',
    '[작성 방법]',
    '다음 두 가지 기법을 함께 적용하여 개성 있는 평어를 만드세요:',
    '① 앞뒤 위치 바꾸기: 문장들의 순서와 흐름을 바꿈',
    '② 어감 변형: 단어·표현·문형을 달리함',
    `이번 학생의 변형 관점: [${viewpointOf(variantIndex)}]`,
    '',
    '★ 2026 학교생활기록부 기재요령 취지에 맞게 과목별 성취기준에 따른 성취수준의 특성, 학습활동 참여도 및 태도를 문장으로 입력하는 형태로 작성할 것',
    '★ 성취기준 원문은 평가 근거로만 활용하고, 코드·번호·문구를 그대로 나열하지 말 것',
    '★ 이미 생성된 문장들과 시작부분·핵심 표현이 겹치지 않도록 충분히 다르게 작성할 것',
    '★ 숫자로 번호를 매기거나(1., 2.) "첫째, 둘째" 등의 표현을 절대 사용하지 말 것',
    '★ 반드시 모든 문장이 "~함." "~음." "~임." "~됨." "~보임." 등 명사형 어미로 끝나야 함',
    '★ "~습니다" "~합니다" "~한다" "~해요"로 끝나는 문장 절대 금지',
    '★ 줄바꿈 없이 하나의 단락으로만 작성하라',
    '',
    '[평어 본문 (본문 텍스트만 출력, 설명 없이)]:',
  ].join('\n');
}

export function proofreadingPrompt(firstVersion: string): string {
  return [
    '당신은 국어 교사 수준의 문장 교정 전문가입니다.',
    '다음 학교생활기록부 평어의 주어와 서술어 호응, 띄어쓰기, 맞춤법을 완벽하게 교정해 주세요.',
    '',
    REMARK_RULES,
    '',
    '[교정 전 원본 문장]:',
    firstVersion,
    '',
    '[교정 지침]',
    '1. 원본 문장의 뜻과 흐름은 그대로 유지할 것 (새로운 사실 추가 금지)',
    '2. "주어-서술어 호응"이 어색하거나 문맥이 끊기는 부분을 자연스럽게 수정할 것',
    '3. 맞춤법 및 띄어쓰기 오류를 엄격하게 수정할 것',
    '4. "1.", "2." 같은 숫자 넘버링이나 "첫째,", "둘째," 같은 열거형 표현을 절대 사용하지 말 것',
    '5. 줄바꿈을 모두 없애고 하나의 문단으로 이어서 쓸 것',
    '6. 반드시 모든 문장이 "~함." "~음." "~임." "~됨." 등 명사형 어미로 끝나야 함',
    '',
    '[명사형 종결어미 변환 예시 (반드시 참고할 것)]',
    '- 훌륭하다. / 탁월하다. / 뛰어나다. → 훌륭함. / 탁월함. / 뛰어남.',
    '- 펼쳐냅니다. / 만들어냅니다. → 펼쳐냄. / 만들어냄.',
    '- 보였다. / 보여주었다. → 보임. (또는 보였음.) / 보여줌. (또는 보여주었음.)',
    '- 있었다. / 없었다. → 있음. / 없음.',
    '- 제출했습니다. / 참여한다. → 제출함. / 참여함.',
    '- 기대된다. / 됩니다. → 기대됨. / 됨.',
    '',
    '[교정된 평어 본문 (본문 텍스트만 출력, 설명 없이)]:',
  ].join('\n');
}

export async function generateSubjectRemark(
  model: string,
  subject: string,
  standards: readonly string[],
  baseSentences: readonly string[],
  variantIndex: number,
  earlierRemarks: readonly string[],
  generate: (model: string, prompt: string) => Promise<string>,
  onStatus?: (status: RemarkStatus) => void,
  random: RandomSource = Math.random,
): Promise<string> {
  const base = pickBaseSentences(baseSentences, random).join(' ');
  const first = cleanRemarkText(await generate(model, writingPrompt(subject, standards, base, variantIndex, earlierRemarks)));
  onStatus?.('refining');
  return cleanRemarkText(await generate(model, proofreadingPrompt(first)));
}

// The generate function the page passes: a blocking request on the chosen local model.
export async function generateOnModel(model: string, prompt: string): Promise<string> {
  const answer = await generateAISyncTiered(model, prompt, 'standard', REMARK_TASK_TYPE);
  return typeof answer === 'string' ? answer : '';
}

// The local model for remarks; rejects with the no-local-model message when none qualifies.
export async function chooseRemarkModel(): Promise<string> {
  const route = await routeAITask(REMARK_TASK_TYPE);
  if (!route) throw new Error(noLocalModelMessage);
  return route.model;
}

// ---- cleaning ----

const kMarkers: readonly RegExp[] = [
  /\[평어\s*본문[^\]]*\]/i,
  /\[최종\s*완성본\]/i,
  /\[최종\s*평어[^\]]*\]/i,
  /\[수정[^\]]*\]/i,
];

function afterMarker(text: string): string {
  for (const marker of kMarkers) {
    const found = marker.exec(text);
    if (found) return text.slice(found.index + found[0].length).replace(/^[ \t]*[:：]?\s*/, '').trim();
  }
  return text;
}

function keptLine(line: string): boolean {
  if (line === '') return false;
  if (/^#+ /.test(line)) return false;
  if (/^[-*]\s*(✅|❌)/u.test(line)) return false;
  if (line.length >= 4 && line.startsWith('**') && line.endsWith('**') && line.split(' ').length < 6) return false;
  if (/^[-*] /.test(line) && codePoints(line).length < 40) return false;
  return true;
}

export function cleanRemarkText(answer: string): string {
  const trimmed = answer.trim();
  let text = afterMarker(trimmed);
  const quoted = /^["“]([\s\S]*)["”]$/.exec(text);
  if (quoted) text = quoted[1].trim();
  // A list number, never the whole part of a decimal ("3.5점").
  text = text.replace(/^\d+(?:\.(?!\d)\s*|\)\s+)/gm, '');
  text = text.replace(/(첫째|둘째|셋째),?\s*/g, '');
  text = text
    .split(/\r?\n/)
    .map((l) => l.trim())
    .filter(keptLine)
    .join(' ')
    .replace(/\s{2,}/g, ' ')
    .trim();
  text = text.replace(/\*\*(.+?)\*\*/g, '$1');
  text = toNominalEndings(text);
  return text === '' ? trimmed : text;
}

// ---- nominal endings ----

const kSyllableBase = 0xac00;
const kSyllableLast = 0xd7a3;
const kFinalNone = 0;
const kFinalN = 4;
const kFinalL = 8;
const kFinalLM = 10;
const kFinalM = 16;
const kFinalB = 17;

function finalOf(syllable: string): number | null {
  const code = syllable.codePointAt(0) ?? 0;
  if (code < kSyllableBase || code > kSyllableLast) return null;
  return (code - kSyllableBase) % 28;
}

function withFinal(syllable: string, final: number): string {
  const code = syllable.codePointAt(0)! - kSyllableBase;
  return String.fromCodePoint(kSyllableBase + code - (code % 28) + final);
}

function nominalSentence(sentence: string): string {
  let s = sentence.replace(/습니다\.$/, '음.');
  s = s.replace(/([가-힣])니다\.$/, (whole, syllable: string) =>
    finalOf(syllable) === kFinalB ? `${withFinal(syllable, kFinalM)}.` : whole,
  );
  s = s.replace(/어요\.$/, '음.');
  s = s.replace(/해요\.$/, '함.');
  s = s.replace(/는다\.$/, '음.');
  s = s.replace(/([가-힣])다\.$/, (_whole, syllable: string) => {
    const final = finalOf(syllable);
    if (final === kFinalNone || final === kFinalN) return `${withFinal(syllable, kFinalM)}.`;
    // An ㄹ stem keeps its ㄹ and takes ㅁ beside it: 만들다 → 만듦, 알다 → 앎.
    if (final === kFinalL) return `${withFinal(syllable, kFinalLM)}.`;
    return `${syllable}음.`;
  });
  return s;
}

export function toNominalEndings(text: string): string {
  return text
    .split(/(?<=\.)\s+/)
    .map((s) => s.trim())
    .filter((s) => s !== '')
    .map((s) => (s.endsWith('.') ? s : `${s}.`))
    .map(nominalSentence)
    .join(' ')
    .replace(/\s+/g, ' ')
    .trim();
}
