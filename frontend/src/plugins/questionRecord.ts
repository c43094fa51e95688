// The question record of the student web service, the two ways its types are labelled, and the
// placement of new questions in the editor and in the assessment dialog.

export type QuestionType = 'multiple_choice' | 'short_answer' | 'essay' | 'matching' | 'ox';

export interface QuestionRecord {
  id: string;
  type: QuestionType;
  page: number;
  x: number;
  y: number;
  width: number;
  height: number;
  prompt?: string;
  points: number;
  options?: string[];
  matching_count?: number;
  correct_answer: string;
}

// A page is this many units wide and high, whatever size it is shown at.
export const kPageWidth = 800;
export const kPageHeight = 1131;

// The editor's tools and labels; O/X has none there.
export const kEditorTools: Array<{ type: QuestionType; tool: string }> = [
  { type: 'multiple_choice', tool: '객관식 추가' },
  { type: 'short_answer', tool: '단답 주관식 추가' },
  { type: 'essay', tool: '서술형 추가' },
  { type: 'matching', tool: '선연결하기 추가' },
];

const kEditorLabels: Record<string, string> = {
  multiple_choice: '객관식',
  short_answer: '단답형 주관식',
  essay: '서술형',
  matching: '선연결하기',
};

export const kAssessmentTools: Array<{ type: QuestionType; tool: string }> = [
  { type: 'multiple_choice', tool: '객관식' },
  { type: 'short_answer', tool: '단답형' },
  { type: 'essay', tool: '주관식' },
  { type: 'matching', tool: '선연결' },
  { type: 'ox', tool: 'O/X' },
];

const kAssessmentLabels: Record<string, string> = {
  multiple_choice: '객관식',
  short_answer: '단답형',
  essay: '주관식',
  matching: '선연결하기',
  ox: 'O/X',
};

export const assessmentLabel = (type: string): string => kAssessmentLabels[type] ?? type;
// O/X has no editor tool, but an assessment opened in the editor still names its O/X questions.
export const editorLabel = (type: string): string => kEditorLabels[type] ?? assessmentLabel(type);

export const optionLabels = (count: number): string[] => Array.from({ length: Math.max(0, count) }, (_, i) => String(i + 1));

// Each left key A1, A2 ... paired with the right key of the same number.
export function straightMatching(count: number): string {
  const mapping: Record<string, string> = {};
  for (let i = 1; i <= count; i++) mapping[`A${i}`] = `B${i}`;
  return JSON.stringify(mapping);
}

export function newEditorWidget(type: QuestionType, nowMs: number): QuestionRecord {
  const widget: QuestionRecord = {
    id: `q_${nowMs}`,
    type,
    page: 1,
    x: 100,
    y: 100,
    width: type === 'matching' ? 300 : 200,
    height: type === 'matching' ? 150 : type === 'essay' ? 100 : 50,
    points: 10,
    correct_answer: '',
  };
  if (type === 'multiple_choice') widget.options = optionLabels(5);
  return widget;
}

const kAssessmentSizes: Record<string, { width: number; height: number }> = {
  essay: { width: 340, height: 120 },
  matching: { width: 300, height: 110 },
};

// A new question on `page`, stepped down below the ones already there (the ninth starts over).
export function newAssessmentQuestion(type: QuestionType, page: number, existing: QuestionRecord[], nowMs: number): QuestionRecord {
  const onPage = existing.filter((q) => q.page === page).length;
  const size = kAssessmentSizes[type] ?? { width: 230, height: 58 };
  const question: QuestionRecord = {
    id: `q_${nowMs}_${existing.length + 1}`,
    type,
    page,
    x: 90,
    y: 80 + 70 * (onPage % 8),
    ...size,
    prompt: '',
    points: 10,
    correct_answer: '',
  };
  if (type === 'multiple_choice') question.options = optionLabels(5);
  if (type === 'matching') {
    question.matching_count = 3;
    question.correct_answer = straightMatching(3);
  }
  return question;
}

// The questions as an assessment is published: fixed keys, an empty prompt named by its ordinal.
export function publishedQuestions(questions: QuestionRecord[]) {
  return questions.map((q, i) => ({
    id: q.id,
    type: q.type,
    page: q.page,
    x: q.x,
    y: q.y,
    width: q.width,
    height: q.height,
    prompt: q.prompt ? q.prompt : `${i + 1}번 문항`,
    points: q.points,
    options: q.options,
    matching_count: q.matching_count,
    correct_answer: q.correct_answer,
  }));
}

// `questions_json` as the service gives it: JSON text or an array; anything else is no question.
export function readQuestions(value: unknown): QuestionRecord[] {
  let list = value;
  if (typeof value === 'string') {
    try {
      list = JSON.parse(value);
    } catch {
      return [];
    }
  }
  return Array.isArray(list) ? (list.filter((q) => q && typeof q === 'object') as QuestionRecord[]) : [];
}

// A JSON text of an array of texts (page images); anything unreadable is none.
export function readImageList(text: unknown): string[] {
  if (typeof text !== 'string' || text === '[]') return [];
  try {
    const list = JSON.parse(text);
    return Array.isArray(list) ? list.filter((s): s is string => typeof s === 'string') : [];
  } catch {
    return [];
  }
}

// A number typed in a field; anything that is not one counts as `fallback`.
export function numberOr(text: string, fallback: number): number {
  const value = Number.parseInt(text, 10);
  return Number.isFinite(value) ? value : fallback;
}
