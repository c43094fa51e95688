import { describe, expect, it } from 'vitest';
import type { Field, Stroke } from '../editor/editorTypes';
import { markEdits, mergeFields, mergeStrokes, sameState } from './syncMerge';

const stroke = (id: string): Stroke => ({ id, points: [{ x: 1, y: 1 }, { x: 2, y: 2 }], size: 3, isEraser: false });
const text = (id: string, value: string, editedAt?: number, editedBy?: string): Field => ({
  id,
  type: 'text',
  x: 10,
  y: 10,
  width: 200,
  height: 50,
  label: '',
  value,
  ...(editedAt === undefined ? {} : { editedAt, editedBy }),
});
const ids = (list: readonly { id?: string }[]) => list.map((s) => s.id);

describe('merging strokes', () => {
  it.each([
    ['both drew at once: both strokes, in the order begun', ['a'], ['a', 'b'], ['a', 'c'], ['a', 'b', 'c']],
    ['the same on either side', ['a'], ['a', 'c'], ['a', 'b'], ['a', 'b', 'c']],
    ['cleared here while the other drew: only the new stroke is left', ['a'], [], ['a', 'b'], ['b']],
    ['cleared there while this side drew', ['a'], ['a', 'b'], [], ['b']],
    ['a stroke the other never saw is not taken as removed', [], ['a'], [], ['a']],
  ])('%s', (_name, base, local, remote, expected) => {
    expect(ids(mergeStrokes(base.map(stroke), local.map(stroke), remote.map(stroke)))).toEqual(expected);
  });

  it('keeps strokes from before they had ids, once each', () => {
    const old: Stroke = { points: [{ x: 5, y: 5 }], size: 2 };
    const merged = mergeStrokes([old], [{ ...old }, stroke('b')], [{ ...old }, stroke('a')]);
    expect(merged).toEqual([old, stroke('a'), stroke('b')]);
  });
});

describe('merging fields', () => {
  it('gives a field edited on both sides to the later edit, the same on both sides', () => {
    const base = [text('field_1', '')];
    const mine = [text('field_1', '나', 200, 'u1')];
    const theirs = [text('field_1', '다', 100, 'u2')];
    expect(mergeFields(base, mine, theirs)).toEqual(mine);
    expect(mergeFields(base, theirs, mine)).toEqual(mine);
    // Same moment: the signer id decides, on both sides alike.
    const tie = [text('field_1', '라', 200, 'u3')];
    expect(mergeFields(base, mine, tie)).toEqual(tie);
    expect(mergeFields(base, tie, mine)).toEqual(tie);
  });

  it('takes the other side edit of a field left alone here, and keeps an edit made only here', () => {
    const base = [text('field_1', ''), text('field_2', '')];
    const merged = mergeFields(base, [text('field_1', ''), text('field_2', '내 글', 50, 'u1')], [text('field_1', '남의 글', 40, 'u2'), text('field_2', '')]);
    expect(merged.map((f) => f.value)).toEqual(['남의 글', '내 글']);
  });

  it('drops a field removed on one side and left alone on the other; an edit outlives a removal', () => {
    const base = [text('field_1', ''), text('field_2', '')];
    expect(ids(mergeFields(base, [text('field_1', '')], base))).toEqual(['field_1']);
    expect(ids(mergeFields(base, base, [text('field_1', '')]))).toEqual(['field_1']);
    expect(mergeFields(base, [text('field_1', '')], [text('field_1', ''), text('field_2', '새 글', 9, 'u2')]).map((f) => f.value)).toEqual(['', '새 글']);
  });

  it('keeps the document order whatever side added a field, new fields after by id', () => {
    const order = ['canvas_overlay_meta', 'field_1', 'META_OPTIONS'];
    const sent = [text('canvas_overlay_meta', ''), text('field_1', ''), text('META_OPTIONS', '{}')];
    const a = mergeFields(sent, [...sent, text('field_9', 'a', 1, 'u1')], [...sent, text('field_5', 'b', 1, 'u2')], order);
    const b = mergeFields(sent, [...sent, text('field_5', 'b', 1, 'u2')], [...sent, text('field_9', 'a', 1, 'u1')], order);
    expect(ids(a)).toEqual(['canvas_overlay_meta', 'field_1', 'META_OPTIONS', 'field_5', 'field_9']);
    expect(b).toEqual(a);
  });
});

describe('signatures in a merge', () => {
  const signature = (signedBy: string, at: number): Field => ({ id: 'field_9', type: 'signature', x: 1, y: 1, width: 100, height: 50, label: '', signatureData: 'data:sig', signedBy, editedAt: at, editedBy: signedBy });
  const empty = (at: number, by: string): Field => ({ id: 'field_9', type: 'signature', x: 1, y: 1, width: 100, height: 50, label: '', editedAt: at, editedBy: by });
  it.each<[string, Field[], Field[], string, boolean]>([
    ["a later snapshot without it, at its signer's", [signature('u2', 10)], [empty(20, 'u1')], 'u2', true],
    ["a snapshot that dropped the field, at its signer's", [signature('u2', 10)], [], 'u2', true],
    ['its signer clearing it, at the others', [signature('u2', 10)], [empty(20, 'u2')], 'u1', false],
  ])('a signature meets %s: kept %s', (_, mine, theirs, me, kept) => {
    const merged = mergeFields([signature('u2', 10)], mine, theirs, [], me);
    expect(merged.some((f) => f.signatureData === 'data:sig')).toBe(kept);
  });
});

describe('edit marks', () => {
  it('marks what changed since the reference and keeps the marks of what did not', () => {
    const reference = [text('field_1', '가', 5, 'u2'), text('field_2', '')];
    const marked = markEdits([text('field_1', '가'), text('field_2', '나'), text('field_3', '')], reference, 'u1', 99);
    expect(marked.map((f) => [f.editedAt, f.editedBy])).toEqual([
      [5, 'u2'],
      [99, 'u1'],
      [99, 'u1'],
    ]);
    expect(sameState({ fields: marked, strokes: [] }, { fields: [text('field_1', '가'), text('field_2', '나'), text('field_3', '')], strokes: [] })).toBe(true);
  });
});
