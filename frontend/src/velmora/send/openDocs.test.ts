import { describe, expect, it } from 'vitest';
import { resumedDraft, signViewState } from './openDocs';
import { metaOptionsField, senderOverlayField, type Field } from '../editor/editorTypes';
import type { LocalDraft, ReceivedEntry } from './velmoraRecords';

const text: Field = { id: 'field_1', type: 'text', x: 10, y: 10, width: 200, height: 50, label: '', value: '보낸 사람 글' };
const sign: Field = { id: 'field_2', type: 'signature', x: 20, y: 40, width: 200, height: 50, label: '', signatureData: 'data:x' };
const stamp: Field = { id: 'field_3', type: 'signature', x: 60, y: 80, width: 100, height: 100, label: '내 도장', isAsset: true, signatureData: 'data:stamp' };
const stroke = { points: [{ x: 1, y: 1 }, { x: 5, y: 5 }], size: 3, isEraser: false };

const entry = (over: Partial<ReceivedEntry>): ReceivedEntry => ({
  id: 9,
  recipient_id: 9,
  title: '동의서',
  status: 'pending',
  created_at: '2026-12-01T00:00:00Z',
  background_url: 'data:image/webp;base64,AAAA',
  ...over,
});

describe('opening a received document', () => {
  const plain = [text, sign, stamp, metaOptionsField({ mergeSignatures: false, sharedSingleDoc: false }), senderOverlayField([stroke], 1)];
  const shared = [text, metaOptionsField({ mergeSignatures: true, sharedSingleDoc: true })];

  it('unsigned: overlays go, options and assets stay, the rest lose their values', () => {
    const state = signViewState(entry({ fields_json: JSON.stringify(plain) }));
    expect(state.fields).toEqual([
      { ...text, value: undefined },
      { ...sign, signatureData: undefined },
      stamp,
      plain[3],
    ].map((f) => JSON.parse(JSON.stringify(f))));
    expect(state).toMatchObject({ strokes: [], shared: false, pages: ['data:image/webp;base64,AAAA'] });
  });

  it.each([
    ['the synced state when it holds fields', { shared_state_json: JSON.stringify({ fields: [sign], strokes: [stroke] }) }, [sign], [stroke]],
    ['the synced state without strokes', { shared_state_json: JSON.stringify({ fields: [sign] }) }, [sign], []],
    ['the sent fields when the state is unreadable', { shared_state_json: '{' }, shared, []],
    ['the sent fields when the state has no field list', { shared_state_json: '{"strokes":[]}' }, shared, []],
  ])('shared: takes %s', (_name, over, fields, strokes) => {
    const state = signViewState(entry({ fields_json: JSON.stringify(shared), ...over }));
    expect(state.fields).toEqual(fields);
    expect(state.strokes).toEqual(strokes);
    expect(state.shared).toBe(true);
  });

  it('signed: the submitted form and strokes, else the sent fields', () => {
    const form = [{ ...text, value: '답' }];
    expect(signViewState(entry({ is_signed: true, fields_json: JSON.stringify(plain), form_data_json: JSON.stringify(form), strokes_json: JSON.stringify([stroke]) }))).toMatchObject({ fields: form, strokes: [stroke] });
    expect(signViewState(entry({ is_signed: true, fields_json: JSON.stringify([text]), form_data_json: 'nope' })).fields).toEqual([text]);
  });

  it.each([
    ['the images list', { background_images_json: '["a","b"]', background_url: 'c' }, ['a', 'b']],
    ['an array in background_url', { background_url: ' ["a","b"] ' }, ['a', 'b']],
    ['an unreadable array as one page', { background_url: '[a' }, ['[a']],
    ['no page', { background_url: '' }, []],
  ])('pages from %s', (_name, over, pages) => {
    expect(signViewState(entry(over)).pages).toEqual(pages);
  });
});

describe('resuming a local draft', () => {
  const draft = (over: Partial<LocalDraft>): LocalDraft => ({
    id: 'd1',
    title: '',
    fields_json: JSON.stringify([text, metaOptionsField({ mergeSignatures: true, sharedSingleDoc: false }), senderOverlayField([stroke], 1)]),
    strokes_json: JSON.stringify([stroke]),
    target_users_json: '["u1","u2"]',
    original_file_name: 'a.pdf',
    updated_at: '2026-12-01T00:00:00Z',
    page_images_base64: ['AAAA'],
    ...over,
  });

  it('takes the options from META_OPTIONS and leaves it and the drawn overlay out of the fields', () => {
    expect(resumedDraft(draft({}))).toEqual({
      title: '(제목 없음)',
      fields: [text],
      strokes: [stroke],
      recipients: ['u1', 'u2'],
      isMergeSignatures: true,
      isSharedSingleDoc: false,
      pages: ['AAAA'],
    });
  });

  it('keeps the editor as it is when a text does not parse', () => {
    expect(resumedDraft(draft({ title: '회의록', strokes_json: '[', page_images_base64: null }))).toEqual({
      title: '회의록',
      fields: null,
      strokes: null,
      recipients: null,
      isMergeSignatures: null,
      isSharedSingleDoc: null,
      pages: [],
    });
  });
});
