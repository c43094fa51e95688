// How a snapshot from another signer of a shared document meets this program's own state.
// Both sides apply the same rules, so after one exchange both show the same document:
// - strokes are a union by id; one that both sides had seen and either has since removed
//   ("초기화") stays removed;
// - each field goes to the later edit (`editedAt`, then `editedBy`); a field removed on one
//   side while the other left it alone stays removed; a signature stays until its signer clears it.
// `base` is the last state heard from the others (or the one the document opened with): what
// both sides are known to have seen.
import type { Field, Stroke } from '../editor/editorTypes';

export interface Snapshot {
  fields: Field[];
  strokes: Stroke[];
}

// Strokes kept from before they carried an id are known by what they draw.
function strokeKey(stroke: Stroke): string {
  return stroke.id ?? `~${JSON.stringify([stroke.points, stroke.size ?? null, stroke.isEraser === true])}`;
}

// Code-unit order, the same on every signer's machine whatever its locale.
const byText = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

function canonical(value: unknown): string {
  if (Array.isArray(value)) return `[${value.map(canonical).join(',')}]`;
  if (value && typeof value === 'object') {
    const entries = Object.entries(value as Record<string, unknown>)
      .filter(([, v]) => v !== undefined)
      .sort(([a], [b]) => byText(a, b));
    return `{${entries.map(([k, v]) => `${JSON.stringify(k)}:${canonical(v)}`).join(',')}}`;
  }
  return JSON.stringify(value ?? null);
}

function withoutMarks(field: Field): Field {
  const { editedAt: _at, editedBy: _by, ...rest } = field;
  return rest;
}

function content(field: Field): string {
  return canonical(withoutMarks(field));
}

// Whether two states draw the same document, whatever the order of keys or the edit marks.
export function sameState(a: Snapshot, b: Snapshot): boolean {
  return canonical(a.strokes) === canonical(b.strokes) && canonical(a.fields.map(content)) === canonical(b.fields.map(content));
}

function byId(fields: readonly Field[]): Map<string, Field> {
  return new Map(fields.map((f) => [String(f.id), f]));
}

// The fields with their edit marks: a field as it was in `reference` keeps the mark it had
// there; one changed or added since is marked as edited now by `by`.
export function markEdits(fields: readonly Field[], reference: readonly Field[], by: string, now: number): Field[] {
  const known = byId(reference);
  return fields.map((field) => {
    const before = known.get(String(field.id));
    if (before && content(before) === content(field)) {
      const rest = withoutMarks(field);
      return before.editedAt === undefined ? rest : { ...rest, editedAt: before.editedAt, editedBy: before.editedBy };
    }
    if (!before && field.editedAt !== undefined) return field;
    return { ...field, editedAt: now, editedBy: by };
  });
}

function later(a: Field, b: Field): Field {
  const at = (f: Field) => (typeof f.editedAt === 'number' ? f.editedAt : 0);
  if (at(a) !== at(b)) return at(a) > at(b) ? a : b;
  const by = (f: Field) => String(f.editedBy ?? '');
  if (by(a) !== by(b)) return by(a) > by(b) ? a : b;
  return content(a) >= content(b) ? a : b;
}

export function mergeStrokes(base: readonly Stroke[], local: readonly Stroke[], remote: readonly Stroke[]): Stroke[] {
  const seen = new Set(base.map(strokeKey));
  const inLocal = new Set(local.map(strokeKey));
  const inRemote = new Set(remote.map(strokeKey));
  const kept = new Map<string, Stroke>();
  for (const stroke of [...remote, ...local]) {
    const key = strokeKey(stroke);
    if (kept.has(key)) continue;
    if (seen.has(key) && !(inLocal.has(key) && inRemote.has(key))) continue;
    kept.set(key, stroke);
  }
  // Strokes without an id come first, as they were; the others by when they were begun.
  return [...kept.values()].sort((a, b) => byText(a.id ?? '', b.id ?? ''));
}

// Only its signer clears a signature: a snapshot that lacks one this side's signer made (an old
// program's, or one that had not seen it) does not take it away.
const ownSignature = (field: Field | undefined, me: string | undefined) =>
  me !== undefined && field?.signatureData !== undefined && field.signatureData !== '' && field.signedBy === me;

// `order` is the field order of the document as it was sent; fields added later follow by id.
// `me` is this side's signer.
export function mergeFields(
  base: readonly Field[],
  local: readonly Field[],
  remote: readonly Field[],
  order: readonly string[] = [],
  me?: string,
): Field[] {
  const b = byId(base);
  const l = byId(local);
  const r = byId(remote);
  const result: Field[] = [];
  const ids = [...new Set([...r.keys(), ...l.keys()])];
  for (const id of ids) {
    const mine = l.get(id);
    const theirs = r.get(id);
    const before = b.get(id);
    if (mine && theirs) {
      result.push(ownSignature(mine, me) && !theirs.signatureData ? mine : later(mine, theirs));
      continue;
    }
    const only = (mine ?? theirs)!;
    if (ownSignature(mine, me)) {
      result.push(only);
      continue;
    }
    // Missing on one side: removed there, unless it was never seen there or was edited since.
    if (before && content(before) === content(only)) continue;
    result.push(only);
  }
  const rank = new Map(order.map((id, i) => [id, i]));
  const place = (f: Field) => rank.get(String(f.id)) ?? Number.MAX_SAFE_INTEGER;
  return result.sort((x, y) => place(x) - place(y) || byText(String(x.id), String(y.id)));
}
