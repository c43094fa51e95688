import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import type { Field, Stroke } from '../editor/editorTypes';
import { clocksOf, emptyDoc, foldLocal, joinDocs, parseDoc, rebase, sameDoc, type LocalAuthor, type SharedDoc } from './syncMerge';

const stroke = (id: string): Stroke => ({ id, points: [{ x: 1, y: 1 }, { x: 2, y: 2 }], size: 3, isEraser: false });
const text = (id: string, value: string, extra: Partial<Field> = {}): Field => ({ id, type: 'text', x: 10, y: 10, width: 200, height: 50, label: '', value, ...extra });
const slot = (id: string, extra: Partial<Field> = {}): Field => ({ id, type: 'signature', x: 1, y: 1, width: 100, height: 50, label: '', ...extra });
const ids = (list: readonly { id?: string }[]) => list.map((s) => s.id);

// A program that edits with its wall clock at `wall`; the clocks it has seen are the document's.
interface Who {
  program: string;
  user: string;
  wall: number;
}
const author = (program: string, user: string, wall: number): Who => ({ program, user, wall });

// One edit on a program's document: the editor showed the document and now shows `after`.
function edit(doc: SharedDoc, after: { fields?: Field[]; strokes?: Stroke[] }, who: Who): SharedDoc {
  const before = { fields: doc.fields, strokes: doc.strokes };
  return foldLocal(doc, before, { fields: after.fields ?? doc.fields, strokes: after.strokes ?? doc.strokes }, authorOn(doc, who)).doc;
}

function authorOn(doc: SharedDoc, who: Who): LocalAuthor {
  const seen = clocksOf(doc);
  return { program: who.program, user: who.user, clock: (id) => Math.max((seen.get(id) ?? 0) + 1, who.wall) };
}

describe('the join', () => {
  // Documents grown from one opened state by random edits on three programs.
  const docArb = fc
    .array(
      fc.record({
        who: fc.nat(2),
        kind: fc.constantFrom('draw', 'clear', 'type', 'remove', 'sign', 'unsign'),
        n: fc.nat(5),
        wall: fc.integer({ min: 0, max: 1000 }),
      }),
      { maxLength: 12 },
    )
    .map((edits) => {
      let doc: SharedDoc = { ...emptyDoc, fields: [text('f0', ''), text('f1', ''), slot('f2')] };
      for (const [i, e] of edits.entries()) {
        const a = author(`p${e.who}`, `u${e.who % 2}`, e.wall);
        const f = doc.fields[e.n % Math.max(1, doc.fields.length)];
        if (e.kind === 'draw') doc = edit(doc, { strokes: [...doc.strokes, stroke(`s${i}`)] }, a);
        if (e.kind === 'clear') doc = edit(doc, { strokes: [] }, a);
        if (e.kind === 'type' && f) doc = edit(doc, { fields: doc.fields.map((x) => (x.id === f.id ? { ...x, value: `v${i}` } : x)) }, a);
        if (e.kind === 'remove' && f) doc = edit(doc, { fields: doc.fields.filter((x) => x.id !== f.id) }, a);
        if (e.kind === 'sign' && f) doc = edit(doc, { fields: doc.fields.map((x) => (x.id === f.id ? { ...x, signatureData: `data:${i}`, signedBy: a.user } : x)) }, a);
        if (e.kind === 'unsign' && f) doc = edit(doc, { fields: doc.fields.map((x) => (x.id === f.id ? { ...x, signatureData: undefined, signedBy: undefined } : x)) }, a);
      }
      return doc;
    });

  it('is commutative, associative and idempotent', () => {
    fc.assert(
      fc.property(docArb, docArb, docArb, (a, b, c) => {
        expect(sameDoc(joinDocs(a, b), joinDocs(b, a))).toBe(true);
        expect(sameDoc(joinDocs(joinDocs(a, b), c), joinDocs(a, joinDocs(b, c)))).toBe(true);
        expect(sameDoc(joinDocs(a, a), a)).toBe(true);
        expect(sameDoc(joinDocs(joinDocs(a, b), b), joinDocs(a, b))).toBe(true);
      }),
      { numRuns: 300 },
    );
  });
});

describe('strokes and removals', () => {
  it('"초기화" takes away the strokes it cleared, everywhere, and keeps one drawn meanwhile', () => {
    const opened: SharedDoc = { ...emptyDoc, strokes: [stroke('a'), stroke('b')] };
    const cleared = edit(opened, { strokes: [] }, author('pB', 'u2', 5));
    const drew = edit(opened, { strokes: [stroke('a'), stroke('b'), stroke('c')] }, author('pA', 'u1', 5));
    expect(cleared.removedStrokes).toEqual(['a', 'b']);
    for (const merged of [joinDocs(cleared, drew), joinDocs(drew, cleared)]) expect(ids(merged.strokes)).toEqual(['c']);
  });

  it('a field removed on one side stays removed against a state that never changed it', () => {
    const opened: SharedDoc = { ...emptyDoc, fields: [text('f1', ''), text('f2', '메모')] };
    const removed = edit(opened, { fields: [text('f1', '')] }, author('pB', 'u2', 5));
    expect(removed.removedFields).toMatchObject([{ id: 'f2', editedBy: 'pB' }]);
    expect(ids(joinDocs(opened, removed).fields)).toEqual(['f1']);
    // Only live items under the old keys.
    expect(ids(joinDocs(removed, opened).fields)).toEqual(['f1']);
  });

  it('reads a state from before removals were kept as it always read: strokes by what they draw, fields at clock 0', () => {
    const old = parseDoc(JSON.stringify({ fields: [text('f1', '예전 글')], strokes: [{ points: [{ x: 5, y: 5 }], size: 2 }] }))!;
    const edited = edit(old, { fields: [text('f1', '새 글')] }, author('pA', 'u1', 1));
    expect(joinDocs(old, edited).fields.map((f) => f.value)).toEqual(['새 글']);
    const copy = parseDoc(JSON.stringify({ fields: [], strokes: [{ points: [{ x: 5, y: 5 }], size: 2 }] }))!;
    expect(joinDocs(old, copy).strokes).toHaveLength(1);
    expect(parseDoc('{')).toBeNull();
    expect(parseDoc(JSON.stringify({ fields: 'x', strokes: [1, null], removedFields: [{ nope: 1 }] }))).toEqual(emptyDoc);
  });
});

describe('field edits', () => {
  it('an edit made after seeing another wins even on a clock two minutes behind', () => {
    const minute = 60_000;
    const opened: SharedDoc = { ...emptyDoc, fields: [text('f1', '')] };
    const b = edit(opened, { fields: [text('f1', 'B가 먼저')] }, author('pB', 'u2', 10 * minute));
    // A has B's edit and is 2 minutes behind.
    const a = edit(b, { fields: [text('f1', 'B가 먼저 그리고 A가 나중')] }, author('pA', 'u1', 8 * minute));
    for (const merged of [joinDocs(a, b), joinDocs(b, a)]) expect(merged.fields[0].value).toBe('B가 먼저 그리고 A가 나중');
  });

  it('two edits made at once go the same way on both sides', () => {
    const opened: SharedDoc = { ...emptyDoc, fields: [text('f1', '')] };
    const a = edit(opened, { fields: [text('f1', '나')] }, author('pA', 'u1', 100));
    const b = edit(opened, { fields: [text('f1', '다')] }, author('pB', 'u2', 100));
    expect(joinDocs(a, b).fields[0].value).toBe('다');
    expect(joinDocs(b, a).fields[0].value).toBe('다');
  });

  it('a change made while a remote one was on its way is laid over it, not lost', () => {
    const opened: SharedDoc = { ...emptyDoc, fields: [text('f1', ''), text('f2', '')] };
    const remote = edit(opened, { fields: [text('f1', '남의 글'), text('f2', '')], strokes: [stroke('r')] }, author('pB', 'u2', 5));
    const shown = { fields: opened.fields, strokes: [] };
    const current = { fields: [text('f1', ''), text('f2', '내 글')], strokes: [stroke('m')] };
    const next = rebase(joinDocs(opened, remote), shown, current);
    expect(next.fields.map((f) => f.value)).toEqual(['남의 글', '내 글']);
    expect(ids(next.strokes)).toEqual(['m', 'r']);
  });
});

describe('signatures in a merge', () => {
  const opened: SharedDoc = { ...emptyDoc, fields: [slot('f9')] };
  const sign = (doc: SharedDoc, who: Who, data: string) =>
    edit(doc, { fields: doc.fields.map((f) => (f.id === 'f9' ? { ...f, signatureData: data, signedBy: who.user } : f)) }, who);
  const unsign = (doc: SharedDoc, who: Who) =>
    edit(doc, { fields: doc.fields.map((f) => (f.id === 'f9' ? { ...f, signatureData: undefined, signedBy: undefined } : f)) }, who);
  const held = (doc: SharedDoc) => doc.fields.find((f) => f.id === 'f9')?.signatureData;

  it('of two made at once the earlier keeps the field, whatever the order heard', () => {
    const b = sign(opened, author('pB', 'u2', 100), 'data:B');
    const a = sign(opened, author('pA', 'u1', 200), 'data:A');
    expect(held(joinDocs(a, b))).toBe('data:B');
    expect(held(joinDocs(b, a))).toBe('data:B');
    // Same clock: the program id decides, the same on both sides.
    const a2 = sign(opened, author('pA', 'u1', 100), 'data:A');
    expect(held(joinDocs(a2, b))).toBe('data:A');
    expect(held(joinDocs(b, a2))).toBe('data:A');
  });

  it("gives way only to its own signer's clearing, and a later signature after that clearing stays", () => {
    const signed = sign(opened, author('pB', 'u2', 100), 'data:B');
    // Someone else making the field empty (or removing it) takes nothing away.
    const other = unsign(signed, author('pA', 'u1', 500));
    expect(held(joinDocs(signed, other))).toBe('data:B');
    const gone = edit(signed, { fields: [] }, author('pA', 'u1', 500));
    expect(held(joinDocs(gone, signed))).toBe('data:B');
    // The signer clears it: empty everywhere, even where the signature was heard alone.
    const cleared = unsign(signed, author('pB', 'u2', 150));
    expect(held(joinDocs(signed, cleared))).toBeUndefined();
    // The same teacher on another PC clears it too.
    expect(held(joinDocs(signed, unsign(signed, author('pB2', 'u2', 150))))).toBeUndefined();
    // A colleague signs after the clearing, with an earlier clock than the first signature.
    const again = sign(cleared, author('pA', 'u1', 50), 'data:A');
    expect(held(joinDocs(signed, again))).toBe('data:A');
    expect(held(joinDocs(joinDocs(again, signed), cleared))).toBe('data:A');
  });

  it('an earlier signature outlasts a later one its signer cleared and signed again before hearing of it', () => {
    const a = sign(opened, author('pA', 'u1', 100), 'data:A');
    const bSigned = sign(opened, author('pB', 'u2', 200), 'data:B');
    const bCleared = unsign(bSigned, author('pB', 'u2', 300));
    const bAgain = sign(bCleared, author('pB', 'u2', 400), 'data:B2');
    for (const b of [bCleared, bAgain]) {
      expect(held(joinDocs(a, b))).toBe('data:A');
      expect(held(joinDocs(b, a))).toBe('data:A');
    }
    // A colleague who moves the signed field while its signer clears it does not bring it back.
    const moved = edit(a, { fields: a.fields.map((f) => ({ ...f, x: 40 })) }, author('pB', 'u2', 900));
    const aCleared = unsign(a, author('pA', 'u1', 150));
    expect(held(joinDocs(moved, aCleared))).toBeUndefined();
    expect(held(joinDocs(aCleared, moved))).toBeUndefined();
  });

  it('tells the program whose signature gave way', () => {
    const b = sign(opened, author('pB', 'u2', 100), 'data:B');
    const who = author('pA', 'u1', 200);
    const shown = { fields: b.fields, strokes: [] };
    // A's editor still showed the empty field when A signed.
    const result = foldLocal(b, { fields: opened.fields, strokes: [] }, { fields: [slot('f9', { signatureData: 'data:A', signedBy: 'u1' })], strokes: [] }, authorOn(b, who));
    expect(result.refused).toEqual(['f9']);
    expect(held(result.doc)).toBe('data:B');
    expect(foldLocal(b, shown, shown, authorOn(b, who)).refused).toEqual([]);
  });
});
