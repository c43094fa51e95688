// The auto-fill page's form: the loaded template, its page images and text, the fields and the
// label map. Fields are addressed by their position, as the page shows them.
import { initialFields, mergeReloaded, type AutoFillField, type LabelMap } from './autofillFields';
import type { TemplateInfo } from './calls';

export interface TemplateForm {
  path: string | null;
  pages: string[];
  text: string;
  fields: AutoFillField[];
  labels: LabelMap;
}

export type FormAction =
  // A template was opened: the label map always comes from the filler's list; the rest only when
  // the template could be read, else the previous template stays.
  | { type: 'opened'; path: string; info: TemplateInfo; labels: string[]; names: LabelMap }
  // The template changed on disk: typed values carried over.
  | { type: 'reloaded'; info: TemplateInfo }
  | { type: 'previewed'; pages: string[] }
  | { type: 'changed'; index: number; change: Partial<AutoFillField> }
  // One field is written by a stream from empty, shown rendered.
  | { type: 'streamStarted'; index: number }
  | { type: 'appended'; index: number; text: string }
  | { type: 'answered'; fields: AutoFillField[] }
  | { type: 'added'; key: string };

export const emptyForm: TemplateForm = { path: null, pages: [], text: '', fields: [], labels: {} };

const changeAt = (fields: readonly AutoFillField[], index: number, change: (f: AutoFillField) => AutoFillField) =>
  fields.map((f, i) => (i === index ? change(f) : f));

export function formReducer(form: TemplateForm, action: FormAction): TemplateForm {
  switch (action.type) {
    case 'opened':
      if (!action.info.success) return { ...form, labels: action.names };
      return {
        path: action.path,
        pages: action.info.pages,
        text: action.info.text,
        fields: initialFields(action.info.extracted, action.labels),
        labels: action.names,
      };
    case 'reloaded':
      if (!action.info.success) return form;
      return { ...form, pages: action.info.pages, text: action.info.text, fields: mergeReloaded(form.fields, action.info.extracted) };
    case 'previewed':
      return { ...form, pages: action.pages };
    case 'changed':
      return { ...form, fields: changeAt(form.fields, action.index, (f) => ({ ...f, ...action.change })) };
    case 'streamStarted':
      return { ...form, fields: changeAt(form.fields, action.index, (f) => ({ ...f, value: '', preview: true })) };
    case 'appended':
      return { ...form, fields: changeAt(form.fields, action.index, (f) => ({ ...f, value: f.value + action.text })) };
    case 'answered':
      return { ...form, fields: action.fields };
    case 'added':
      if (form.fields.some((f) => f.key === action.key)) return form;
      return { ...form, fields: [...form.fields, { key: action.key, value: '', preview: false }] };
  }
}
