// A template document of one kind, loaded, previewed and saved filled: an HWPX template through
// the quenlo filler, any other through the word processor.
import { isHwpxTemplate } from './autofillFields';
import {
  fillHwpTemplateMulti,
  fillHwpx,
  loadHwpInfo,
  previewHwp,
  previewHwpx,
  type PreviewAnswer,
  type TemplateInfo,
} from './calls';

// Saved, with the names the filler found no place for; or not, with the reason when there is one.
export type SaveOutcome = { saved: true; unmatched: string[] } | { saved: false; reason?: string };

export interface TemplateDocument {
  load(path: string): Promise<TemplateInfo>;
  preview(path: string, values: Record<string, string>): Promise<PreviewAnswer>;
  save(path: string, target: string, values: Record<string, string>): Promise<SaveOutcome>;
}

const messageOf = (err: unknown) => (typeof err === 'string' ? err : err instanceof Error ? err.message : String(err));

function parsedAnswer(answer: unknown): { value?: any; error?: string } {
  if (typeof answer !== 'string') return { value: answer };
  try {
    return { value: JSON.parse(answer) };
  } catch (err) {
    return { error: messageOf(err) };
  }
}

const hwpxDocument: TemplateDocument = {
  load: loadHwpInfo,
  preview: previewHwpx,
  async save(path, target, values) {
    const parsed = parsedAnswer(await fillHwpx(path, target, values));
    if (parsed.error !== undefined) return { saved: false, reason: `JSON 파싱 실패: ${parsed.error}` };
    if (parsed.value?.success !== true) return { saved: false, reason: parsed.value?.error };
    const unmatched = parsed.value.unmatched;
    return { saved: true, unmatched: Array.isArray(unmatched) ? unmatched.map(String) : [] };
  },
};

const hwpDocument: TemplateDocument = {
  load: loadHwpInfo,
  preview: previewHwp,
  async save(path, target, values) {
    const answer = await fillHwpTemplateMulti(path, values, target);
    return answer.success ? { saved: true, unmatched: answer.unmatched ?? [] } : { saved: false, reason: answer.error };
  },
};

export const templateDocumentFor = (path: string): TemplateDocument => (isHwpxTemplate(path) ? hwpxDocument : hwpDocument);
