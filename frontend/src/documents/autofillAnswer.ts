// The whole-document auto-complete: its knowledge query and context, its prompt, and how the
// model's JSON answer is read and matched to the fields.
import type { AutoFillField } from './autofillFields';

export interface KnowledgeResult {
  doc_title?: string;
  display_text?: string;
}

export const kFillHint = '작성할 내용';

// The template's file name without its .hwp/.hwpx, then the typed values.
export function knowledgeQuery(templatePath: string, filled: readonly AutoFillField[]): string {
  const name = templatePath.split(/[\\/]/).pop() ?? '';
  const base = name.replace(/\.hwpx?$/i, '');
  return filled.length > 0 ? `${base} ${filled.map((f) => f.value).join(' ')}` : base;
}

export function knowledgeContext(results: readonly KnowledgeResult[]): string {
  if (results.length === 0) return '';
  let text = '\n[교내 지식 저장소 RAG 검색 참조 자료 (반드시 내용을 참고하여 템플릿의 문맥을 구성할 것)]\n';
  results.forEach((r, i) => {
    text += `\n--- 참고 문서 ${i + 1} (${r.doc_title ?? ''}) ---\n${r.display_text ?? ''}\n`;
  });
  return text;
}

export function autofillPrompt(
  documentText: string,
  filled: readonly AutoFillField[],
  empty: readonly AutoFillField[],
  context: string,
): string {
  let reference = '';
  if (filled.length > 0) {
    reference = '\n[관련 참고 정보 (사용자가 미리 입력한 값)]\n';
    for (const f of filled) reference += `- ${f.key}: ${f.value}\n`;
    reference += '이 정보를 바탕으로 맥락을 유지하여 아래의 빈칸들을 작성해주세요.\n';
  }
  reference += context;
  const skeleton: Record<string, string> = {};
  for (const f of empty) skeleton[f.key] = kFillHint;
  const fence = '```';
  return [
    '[문서 기초 내용]',
    documentText,
    reference,
    '주어진 문서와 참고 정보를 바탕으로, 다음 빈칸들에 들어갈 가장 자연스럽고 전문적인 내용을 작성해주세요.',
    `출력은 반드시 올바른 JSON 형식으로 답변해야 합니다. markdown ${fence}json${fence} 블록 없이 제일 바깥쪽 중괄호로 시작하는 순수 JSON 문자열만 출력하세요. 다른 말은 절대 금지합니다.`,
    '[작성해야 할 변수 및 JSON 형식 - 이 형식과 정확히 일치하는 키를 사용하여 작성할 것]',
    JSON.stringify(skeleton, null, 2),
  ].join('\n');
}

// The answer's JSON object; nothing when it cannot be read as one.
export function readAnswer(raw: string): Record<string, unknown> | undefined {
  const open = raw.indexOf('{');
  const close = raw.lastIndexOf('}');
  const text =
    open >= 0 && close > open ? raw.slice(open, close + 1) : raw.replace(/```json/gi, '').replace(/```/g, '').trim();
  try {
    const parsed = JSON.parse(text);
    return parsed && typeof parsed === 'object' && !Array.isArray(parsed) ? parsed : undefined;
  } catch {
    return undefined;
  }
}

const bare = (s: string) => s.replace(/\s+/g, '');

function valueText(v: unknown): string {
  if (v === undefined || v === null) return '';
  if (typeof v === 'string') return v;
  return typeof v === 'object' ? JSON.stringify(v) : String(v);
}

function entryFor(key: string, answer: Record<string, unknown>, keys: readonly string[]): unknown {
  if (Object.prototype.hasOwnProperty.call(answer, key)) return answer[key];
  const spaced = keys.find((k) => bare(k) === bare(key));
  if (spaced !== undefined) return answer[spaced];
  // An empty answer key is contained in every field key; it names none of them.
  const contained = keys.find((k) => k !== '' && (k.includes(key) || key.includes(k)));
  return contained === undefined ? undefined : answer[contained];
}

// The fields with the answer's values put in; `matched` false when no field got one.
export function matchAnswer(
  fields: readonly AutoFillField[],
  answer: Record<string, unknown>,
): { fields: AutoFillField[]; matched: boolean } {
  const keys = Object.keys(answer);
  let matched = false;
  const next = fields.map((field) => {
    const value = valueText(entryFor(field.key, answer, keys));
    if (value === '') return field;
    matched = true;
    return { ...field, value, preview: true };
  });
  if (!matched && fields.length === 1 && keys.length === 1) {
    const only = answer[keys[0]];
    if (typeof only === 'string' && only !== '') return { fields: [{ ...fields[0], value: only, preview: true }], matched: true };
  }
  return { fields: next, matched };
}
