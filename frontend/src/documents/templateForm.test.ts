import { describe, expect, it } from 'vitest';
import type { AutoFillField } from './autofillFields';
import type { TemplateInfo } from './calls';
import { emptyForm, formReducer, type FormAction, type TemplateForm } from './templateForm';

const info = (extracted: string[], extra: Partial<TemplateInfo> = {}): TemplateInfo => ({
  success: true,
  pages: ['UE5H'],
  extracted,
  text: '본문',
  ...extra,
});
const field = (key: string, value = '', preview = false): AutoFillField => ({ key, value, preview });

// A template with two fields, one typed, and one label.
const open: TemplateForm = {
  path: '/t/양식.hwpx',
  pages: ['UE5H'],
  text: '본문',
  fields: [field('{{이름}}', '김하늘'), field('학교명')],
  labels: { 학교명: 'school' },
};

const run = (form: TemplateForm, ...actions: FormAction[]) => actions.reduce(formReducer, form);

describe('template form', () => {
  it.each<[string, TemplateForm, FormAction[], Partial<TemplateForm>]>([
    ['an opened template gives markers, then labels, each once and none blank', emptyForm,
      [{ type: 'opened', path: '/t/a.hwp', info: info(['{{이름}}', ' ', '{{이름}}']), labels: ['학교명', '{{이름}}'], names: { 학교명: 'school' } }],
      { path: '/t/a.hwp', pages: ['UE5H'], text: '본문', fields: [field('{{이름}}'), field('학교명')], labels: { 학교명: 'school' } }],
    ['a template that cannot be read keeps the previous one, with the new label map', open,
      [{ type: 'opened', path: '/t/b.hwp', info: info([], { success: false, error: '변환 불가' }), labels: ['x'], names: { x: 'y' } }],
      { labels: { x: 'y' } }],
    ['a reload carries typed values over, keeps typed fields gone from the template and drops empty ones', open,
      [{ type: 'reloaded', info: info(['{{새}}', '{{이름}}'], { pages: ['TkVX'], text: '새 본문' }) }],
      { pages: ['TkVX'], text: '새 본문', fields: [field('{{새}}'), field('{{이름}}', '김하늘')] }],
    ['a failed reload changes nothing', open, [{ type: 'reloaded', info: info([], { success: false }) }], {}],
    ['a stream starts its field empty and rendered, then appends', open,
      [{ type: 'streamStarted', index: 1 }, { type: 'appended', index: 1, text: '**한빛**' }, { type: 'appended', index: 1, text: '초' }],
      { fields: [field('{{이름}}', '김하늘'), field('학교명', '**한빛**초', true)] }],
    ['typing and toggling touch one field', open,
      [{ type: 'changed', index: 0, change: { value: '이하늘' } }, { type: 'changed', index: 0, change: { preview: true } }],
      { fields: [field('{{이름}}', '이하늘', true), field('학교명')] }],
    ['a preview replaces only the pages', open, [{ type: 'previewed', pages: [] }], { pages: [] }],
    ['a field added by hand goes last, an existing key is not added twice', open,
      [{ type: 'added', key: '내용1' }, { type: 'added', key: '학교명' }],
      { fields: [...open.fields, field('내용1')] }],
  ])('%s', (_name, before, actions, expected) => {
    expect(run(before, ...actions)).toEqual({ ...before, ...expected });
  });
});
