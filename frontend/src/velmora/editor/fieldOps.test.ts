import { describe, expect, it } from 'vitest';
import { canClearSignature, canSign, clearSignaturePatch, insertAsset, signWithPad, isDimmed, missingRequired, signatureLabel, steppedFontSize, withoutDrawings, type SignContext } from './fieldOps';
import { metaOptionsField, senderOverlayField, type Field, type VelmoraUser } from './editorTypes';

const users: VelmoraUser[] = [
  { id: 'u1', name: '김하늘', grade: 3, class_num: 2 },
  { id: 'u2', name: '박서준' },
];

const sig = (id: string, extra: Partial<Field> = {}): Field => ({ id, type: 'signature', x: 10, y: 10, width: 200, height: 50, label: '', ...extra });

describe('asset insertion', () => {
  it.each<[string, Field[], string | null, 'signature' | 'stamp', Partial<Field> & { id: string }]>([
    ['the active sign field first', [sig('a'), sig('b')], 'b', 'stamp', { id: 'b', label: '내 도장', isAsset: true }],
    ['else the first empty signature field', [sig('a', { signatureData: 'data:x' }), sig('b')], null, 'signature', { id: 'b', label: '내 사인' }],
    ['keeping a label of its own', [sig('a', { label: '교장' })], null, 'stamp', { id: 'a', label: '교장' }],
    ['passing over a field meant for someone else', [sig('a', { assignedRecipientId: 'u1' }), sig('b', { assignedRecipientId: 'u2' })], null, 'signature', { id: 'b' }],
    ['never an active field meant for someone else', [sig('a', { assignedRecipientId: 'u1' }), sig('b')], 'a', 'stamp', { id: 'b' }],
  ])('targets %s', (_name, fields, active, kind, expected) => {
    const next = insertAsset(fields, active, 'data:image/png;base64,AA', kind, 1700, 'u2')!;
    expect(next).toHaveLength(fields.length);
    expect(next.find((f) => f.id === expected.id)).toMatchObject({ ...expected, signatureData: 'data:image/png;base64,AA', isAsset: true });
  });

  it.each([
    ['stamp', { width: 100, height: 100, label: '내 도장' }],
    ['signature', { width: 140, height: 70, label: '내 사인' }],
  ] as const)('adds a new %s field when every signature field is filled, an asset or an overlay', (kind, size) => {
    const fields = [sig('a', { signatureData: 'data:x' }), sig('b', { isAsset: true }), senderOverlayField([], 1), sig('c', { assignedRecipientId: 'u1' })];
    fields[2].signatureData = undefined;
    const next = insertAsset(fields, null, 'V', kind, 1700, 'u2')!;
    expect(next).toHaveLength(5);
    expect(next[3]).toEqual(fields[3]);
    expect(next[4]).toEqual({ id: 'field_1700', type: 'signature', x: 10, y: 10, ...size, signatureData: 'V', isAsset: true });
  });
});

describe('signing a field someone may have signed already', () => {
  const fields = {
    empty: sig('a'),
    own: sig('a', { signatureData: 'data:mine', signedBy: 'u2' }),
    "another's": sig('a', { signatureData: 'data:theirs', signedBy: 'u1' }),
  };
  const ways = {
    pad: (list: Field[]) => signWithPad(list, 'a', 'data:new', 'u2'),
    stamp: (list: Field[]) => insertAsset(list, 'a', 'data:new', 'stamp', 1, 'u2', true),
    signature: (list: Field[]) => insertAsset(list, 'a', '[{"points":[]}]', 'signature', 1, 'u2', true),
  };
  const cases = Object.entries(fields).flatMap(([state, field]) => Object.entries(ways).map(([way, sign]) => [state, way, field, sign] as const));
  it.each(cases)('a field %s, by %s', (state, _way, field, sign) => {
    const next = sign([field, sig('b')]);
    if (state === "another's") {
      // Refused, and nothing goes into another field either.
      expect(next).toBeNull();
      return;
    }
    expect(next).toHaveLength(2);
    expect(next![0]).toMatchObject({ id: 'a', signedBy: 'u2' });
    expect(next![0].signatureData).not.toBe('data:mine');
    expect(next![1]).toEqual(sig('b'));
  });
});

describe('field changes', () => {
  it('clearing the drawing removes overlays holding strokes and keeps the options field', () => {
    const meta = metaOptionsField({ mergeSignatures: true, sharedSingleDoc: false });
    const fields = [meta, senderOverlayField([{ points: [{ x: 1, y: 1 }], size: 3, isEraser: false }], 2), sig('a', { signatureData: 'data:x' })];
    expect(withoutDrawings(fields).map((f) => f.id)).toEqual(['META_OPTIONS', 'a']);
  });

  it.each([
    [undefined, 1, 14],
    [undefined, -1, 12],
    [8, -1, 8],
    [72, 1, 72],
  ])('font size %s stepped %s is %s', (size, direction, expected) => {
    expect(steppedFontSize({ ...sig('t'), type: 'text', fontSize: size }, direction as 1 | -1)).toBe(expected);
  });

  it('counts required fields without a value or a stroke of their own', () => {
    const fields: Field[] = [
      { ...sig('a'), type: 'text', required: true },
      { ...sig('b'), type: 'text', required: true, value: '있음' },
      { ...sig('c'), required: true },
      { ...sig('d'), required: false },
    ];
    expect(missingRequired(fields, [])).toBe(2);
    expect(missingRequired(fields, [{ points: [], size: 1, isEraser: false, fieldId: 'c' }])).toBe(1);
  });
});

describe('signature field labels', () => {
  const context = (over: Partial<SignContext>): SignContext => ({ readOnly: false, isSigned: false, viewerId: 'u2', users, ...over });
  it.each<[string, Field, Partial<SignContext>, string, boolean]>([
    ['assigned to another, with grade and class', sig('a', { assignedRecipientId: 'u1' }), {}, '김하늘 3-2 서명란', false],
    ['assigned to the viewer, without a class', sig('a', { assignedRecipientId: 'u2' }), {}, '박서준 서명란', true],
    ['assigned to an unknown id', sig('a', { assignedRecipientId: 'u9' }), {}, '(수신자) 서명란', false],
    ['open to anyone', sig('a'), {}, '서명하기', true],
    ['in a signed document', sig('a'), { readOnly: true, isSigned: true }, '서명란', false],
    ['read-only and assigned to another', sig('a', { assignedRecipientId: 'u1' }), { readOnly: true, isSigned: true }, '김하늘 3-2 서명란', false],
    ['an inserted asset', sig('a', { label: '내 사인' }), {}, '서명란', false],
    ['an overlay', sig('derezor_canvas_overlay'), {}, '서명란', false],
  ])('%s', (_name, field, over, label, signable) => {
    expect(signatureLabel(field, context(over))).toBe(label);
    expect(canSign(field, context(over))).toBe(signable);
  });
});

describe('whose field it is', () => {
  const context = (over: Partial<SignContext>): SignContext => ({ readOnly: false, isSigned: false, viewerId: 'u2', users, ...over });
  it.each<[string, Field, Partial<SignContext>, boolean, boolean]>([
    ['a signed field of the viewer', sig('a', { assignedRecipientId: 'u2', signatureData: 'data:s', signedBy: 'u2' }), {}, false, true],
    ['a field open to anyone the viewer signed', sig('a', { signatureData: 'data:s', signedBy: 'u2' }), {}, false, true],
    ['a field open to anyone another signer signed', sig('a', { signatureData: 'data:s', signedBy: 'u1' }), {}, false, false],
    ['a signature of no recorded signer', sig('a', { signatureData: 'data:s' }), {}, false, false],
    ["another assignee's signed field", sig('a', { assignedRecipientId: 'u1', signatureData: 'data:s', signedBy: 'u1' }), {}, false, false],
    ["the sender's stamp", sig('a', { isAsset: true, label: '내 도장', signatureData: 'data:s' }), {}, false, false],
    ["the viewer's signature inserted into a field", insertAsset([sig('a')], 'a', 'data:s', 'signature', 1, 'u2', true)![0], {}, false, true],
    ["the viewer's stamp inserted into a field", insertAsset([sig('a', { label: '교장' })], 'a', 'data:s', 'stamp', 1, 'u2', true)![0], {}, false, true],
    ["another's stamp inserted into a field", insertAsset([sig('a')], 'a', 'data:s', 'stamp', 1, 'u1', true)![0], {}, false, false],
    ['a field the insertion added (its "✕" removes it)', insertAsset([], null, 'data:s', 'stamp', 1, 'u2', true)![0], {}, false, false],
    ['a submitted signature', sig('a', { signatureData: 'data:s', signedBy: 'u2' }), { readOnly: true, isSigned: true }, false, false],
    ["another assignee's empty field, read only", sig('a', { assignedRecipientId: 'u1' }), { readOnly: true, isSigned: true }, true, false],
    ["another assignee's signed field, read only", sig('a', { assignedRecipientId: 'u1', signatureData: 'data:s' }), { readOnly: true, isSigned: true }, false, false],
    ["the viewer's own empty field, read only", sig('a', { assignedRecipientId: 'u2' }), { readOnly: true, isSigned: true }, false, false],
  ])('%s', (_name, field, over, dimmed, clearable) => {
    expect(isDimmed(field, context(over))).toBe(dimmed);
    expect(canClearSignature(field, context(over))).toBe(clearable);
  });
});

describe('clearing a signature', () => {
  const context: SignContext = { readOnly: false, isSigned: false, viewerId: 'u2', users };
  const cleared = (field: Field): Field => JSON.parse(JSON.stringify({ ...field, ...clearSignaturePatch(field) }));
  it.each<[string, Field, Field]>([
    ['drawn on the pad', signWithPad([sig('a')], 'a', 'data:pad', 'u2')![0], sig('a')],
    ['an inserted signature', insertAsset([sig('a')], 'a', 'data:s', 'signature', 1, 'u2', true)![0], sig('a')],
    ['an inserted stamp over a label of its own', insertAsset([sig('a', { label: '교장' })], 'a', 'data:s', 'stamp', 1, 'u2', true)![0], sig('a', { label: '교장' })],
  ])('%s gives the field back as it opened, to be signed again', (_, signed, opened) => {
    expect(canClearSignature(signed, context)).toBe(true);
    const after = cleared(signed);
    expect(after).toEqual(opened);
    expect(canSign(after, context)).toBe(true);
    expect(signatureLabel(after, context)).toBe('서명하기');
  });

  it("records no signer for an asset the sender lays in the designer; the sender's pad signature is theirs to clear", () => {
    expect(insertAsset([sig('a')], 'a', 'data:s', 'stamp', 1, 't1')![0]).not.toHaveProperty('signedBy');
    const drawn = signWithPad([sig('a')], 'a', 'data:s', 't1')![0];
    expect(canClearSignature(drawn, { ...context, viewerId: 't1' })).toBe(true);
    expect(canClearSignature(drawn, context)).toBe(false);
  });
});
