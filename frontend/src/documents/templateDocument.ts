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

const hwpxDocument: TemplateDocument = {
  load: loadHwpInfo,
  preview: previewHwpx,
  async save(path, target, values) {
    const read = await fillHwpx(path, target, values);
    if ('error' in read) return { saved: false, reason: `JSON 파싱 실패: ${read.error}` };
    const answer = read.value;
    if (answer?.success !== true) return { saved: false, reason: answer?.error };
    const unmatched = answer.unmatched;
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
