import { describe, expect, it } from 'vitest';
import { localDraftPages, sendPages, serverDocPages } from './pageImages';
import { fieldsForCopy, outgoingFields, sendRecord } from './sendRecord';
import { metaOptionsField, senderOverlayField, signerOverlayField, type Field } from '../editor/editorTypes';

const p1 = 'data:image/webp;base64,AAAA';
const p2 = 'data:image/webp;base64,BBBB';
const text: Field = { id: 'field_1', type: 'text', x: 10, y: 10, width: 200, height: 50, label: '', value: '3학년' };
const sign: Field = { id: 'field_2', type: 'signature', x: 20, y: 40, width: 200, height: 50, label: '', assignedRecipientId: 'u7' };

describe('the pages of a send', () => {
  it.each([
    ['one page in an array', JSON.stringify([p1]), { background_url: p1, background_images_json: '' }],
    ['two pages', JSON.stringify([p1, p2]), { background_url: '', background_images_json: JSON.stringify([p1, p2]) }],
    ['a single data URL', p1, { background_url: p1, background_images_json: '' }],
    ['a text that does not parse', '[broken', { background_url: '[broken', background_images_json: '' }],
    ['nothing', '', { background_url: '', background_images_json: '' }],
  ])('%s', (_name, source, expected) => {
    expect(sendPages(source)).toEqual(expected);
  });

  it.each([
    ['an array of data URLs', JSON.stringify([p1, p2]), ['AAAA', 'BBBB']],
    ['one data URL', 'data:image/png;base64,CCCC', ['CCCC']],
    ['a cache reference', 'sqlite:doc_1:0', []],
    ['an unreadable array', '[oops', []],
  ])('a local save takes %s as %j', (_name, source, expected) => {
    expect(localDraftPages(source)).toEqual(expected);
  });

  it.each([
    ['images first', { background_images_json: JSON.stringify([p1, p2]), background_url: 'x' }, ['AAAA', 'BBBB']],
    ['an array in background_url', { background_images_json: '', background_url: JSON.stringify([p2]) }, ['BBBB']],
    ['a single url', { background_url: p1 }, ['AAAA']],
    ['an empty images array', { background_images_json: '[]', background_url: p2 }, ['BBBB']],
    ['none', {}, []],
  ])("a server document's pages: %s", (_name, doc, expected) => {
    expect(serverDocPages(doc)).toEqual(expected);
  });
});

describe('the send record', () => {
  it('ends the fields with META_OPTIONS and, with strokes, the sender overlay over every page', () => {
    const stroke = { points: [{ x: 1, y: 2 }, { x: 3, y: 4 }], size: 3, isEraser: false };
    const fields = outgoingFields([text, sign], { mergeSignatures: true, sharedSingleDoc: false }, [stroke], 2);
    expect(fields.map((f) => f.id)).toEqual(['field_1', 'field_2', 'META_OPTIONS', 'derezor_canvas_overlay']);
    expect(fields[2]).toEqual(metaOptionsField({ mergeSignatures: true, sharedSingleDoc: false }));
    expect(fields[2].value).toBe('{"mergeSignatures":true,"sharedSingleDoc":false}');
    expect(fields[3]).toMatchObject({ type: 'signature', x: 0, y: 0, width: 800, height: 2262, label: '선생님 펜선', signatureData: JSON.stringify([stroke]) });
    expect(outgoingFields([text], { mergeSignatures: false, sharedSingleDoc: true }, [], 1).map((f) => f.id)).toEqual(['field_1', 'META_OPTIONS']);

    const record = sendRecord('가정통신문', fields, JSON.stringify([p1, p2]), ['u7', 'u3']);
    expect(record).toEqual({
      title: '가정통신문',
      content: 'Doc',
      background_url: '',
      background_images_json: JSON.stringify([p1, p2]),
      fields_json: JSON.stringify(fields),
      requires_signature: true,
      target_user_ids: ['u7', 'u3'],
      is_draft: false,
    });
  });

  it.each([
    ['a signature field', [text, sign], true],
    ['only overlays', [text, senderOverlayField([], 1), signerOverlayField([], 1)], false],
    ['text only', [text], false],
  ])('requires a signature with %s: %s', (_name, fields, expected) => {
    expect(sendRecord('t', fields as Field[], p1, ['u1']).requires_signature).toBe(expected);
  });

  it('copies a sent document without signatures and without its pen overlays, keeping the options', () => {
    const signed = { ...sign, signatureData: 'data:image/png;base64,SIG' };
    const meta = metaOptionsField({ mergeSignatures: true, sharedSingleDoc: true });
    const copy = fieldsForCopy([text, signed, meta, senderOverlayField([], 1), signerOverlayField([], 1)]);
    expect(copy).toEqual([text, sign, meta]);
  });

  it("keeps the teacher's stamp and signature with their images, so the copy goes out as laid", () => {
    const stamp: Field = { id: 'field_3', type: 'signature', x: 60, y: 80, width: 100, height: 100, label: '내 도장', signatureData: 'data:image/png;base64,STAMP', isAsset: true };
    const drawn: Field = { id: 'field_4', type: 'signature', x: 10, y: 80, width: 140, height: 70, label: '내 사인', signatureData: '[[{"x":1,"y":2}]]' };
    expect(fieldsForCopy([stamp, drawn, { ...sign, signatureData: 'data:image/png;base64,SIG' }])).toEqual([stamp, drawn, sign]);
  });
});
