// The shared document of a live velmora entry as every signer's program holds it: a state whose
// merge is a join, so any two programs that have heard the same posts, in whatever order, with
// losses made good and repeats, hold the same document.
// - Strokes never change once drawn: the live ones are every stroke heard less every stroke
//   whose id stands in `removedStrokes`.
// - Each field is a register whose states are totally ordered (`fieldRank`), so the merge keeps
//   the greatest: a later edit (logical clock, then program id) beats an earlier one, a removal
//   is a state like any other (kept in `removedFields` with its clock), and a signature is kept
//   against everything but its own signer's clearing; of two made at once the earlier one stays,
//   and so it does against one its loser's signer cleared and signed again meanwhile.
// `fields` and `strokes` hold only what is live, so a reader of those keys alone reads it right.
import type { Field, Stroke } from '../editor/editorTypes';
import type { SignatureKey } from '../draftTypes';

export interface Snapshot {
  fields: Field[];
  strokes: Stroke[];
}

export interface FieldTombstone {
  id: string;
  editedAt: number;
  editedBy: string;
  signCleared?: SignatureKey[];
}

export interface SharedDoc extends Snapshot {
  removedStrokes: string[];
  removedFields: FieldTombstone[];
}

export const emptyDoc: SharedDoc = { fields: [], strokes: [], removedStrokes: [], removedFields: [] };

// Strokes kept from before they carried an id are known by what they draw.
export function strokeKey(stroke: Stroke): string {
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

const kMarks = ['editedAt', 'editedBy', 'signedAt', 'signedIn', 'signCleared'] as const;

export function withoutMarks(field: Field): Field {
  const rest: Record<string, unknown> = { ...field };
  for (const mark of kMarks) delete rest[mark];
  return rest as unknown as Field;
}

// What a field shows, whatever its marks.
export function content(field: Field): string {
  return canonical(withoutMarks(field));
}

const num = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);
const text = (value: unknown) => (value === undefined || value === null ? '' : String(value));

// A signature made in the signer view: it belongs to `signedBy` and is known by when and in
// which program it was made.
export function claimOf(field: Field | undefined): { at: number; in: string; by: string } | null {
  if (!field || !field.signatureData || field.signedBy === undefined || field.signedBy === '') return null;
  return { at: num(field.signedAt), in: text(field.signedIn), by: String(field.signedBy) };
}

type FieldState = { live: Field } | { removed: FieldTombstone };

function stateMarks(state: FieldState) {
  const m = 'live' in state ? state.live : state.removed;
  return { at: num(m.editedAt), by: text(m.editedBy) };
}

export function readKeys(value: unknown): SignatureKey[] {
  return Array.isArray(value) ? value.filter(isObject).map((k) => ({ at: num(k.at), in: text(k.in) })) : [];
}

// The signatures a state is built on: each one its signer cleared followed by the clearing
// (null), then the one it holds.
function lineage(state: FieldState): (SignatureKey | null)[] {
  const m = 'live' in state ? state.live : state.removed;
  const claim = 'live' in state ? claimOf(state.live) : null;
  return [...readKeys(m.signCleared).flatMap((k) => [k, null]), ...(claim ? [{ at: claim.at, in: claim.in }] : [])];
}

// Of two signatures made on the same history, the earlier one outranks the other.
function earlier(a: SignatureKey, b: SignatureKey): number {
  if (a.at !== b.at) return b.at - a.at;
  return -byText(a.in, b.in);
}

// Positive when `a` outranks `b`. First the signatures the states are built on, compared one by
// one as cleared ones followed by the one held: the earlier signature wins, and a state that
// goes further along the same history (a signer's clearing, a signature made after it) wins;
// then the signer of the signature held; then the later edit (clock, then program), a removal
// over a live state, and the content itself.
export function fieldRank(a: FieldState, b: FieldState): number {
  const la = lineage(a);
  const lb = lineage(b);
  for (let i = 0; i < Math.min(la.length, lb.length); i += 1) {
    const [ka, kb] = [la[i], lb[i]];
    const order = ka && kb ? earlier(ka, kb) : 0;
    if (order !== 0) return order;
  }
  if (la.length !== lb.length) return la.length - lb.length;
  const ca = 'live' in a ? claimOf(a.live) : null;
  const cb = 'live' in b ? claimOf(b.live) : null;
  if (ca && cb && ca.by !== cb.by) return -byText(ca.by, cb.by);
  const ma = stateMarks(a);
  const mb = stateMarks(b);
  if (ma.at !== mb.at) return ma.at - mb.at;
  if (ma.by !== mb.by) return byText(ma.by, mb.by);
  const ra = 'removed' in a;
  const rb = 'removed' in b;
  if (ra !== rb) return ra ? 1 : -1;
  return byText(canonical('live' in a ? a.live : a.removed), canonical('live' in b ? b.live : b.removed));
}

function isObject(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

// A shared state as posted or stored; missing or malformed parts read as empty, so a state from
// before removals were kept reads as it always did (strokes by content, fields at clock 0).
export function readDoc(value: unknown): SharedDoc {
  if (!isObject(value)) return emptyDoc;
  const list = (v: unknown) => (Array.isArray(v) ? v : []);
  return {
    fields: list(value.fields).filter((f): f is Field => isObject(f) && f.id !== undefined && f.id !== null),
    strokes: list(value.strokes).filter((s): s is Stroke => isObject(s)),
    removedStrokes: list(value.removedStrokes).filter((k): k is string => typeof k === 'string'),
    removedFields: list(value.removedFields)
      .filter((t): t is Record<string, unknown> => isObject(t) && t.id !== undefined && t.id !== null)
      .map((t) => {
        const cleared = readKeys(t.signCleared);
        return { id: String(t.id), editedAt: num(t.editedAt), editedBy: text(t.editedBy), ...(cleared.length ? { signCleared: cleared } : {}) };
      }),
  };
}

export function parseDoc(textValue: string | null | undefined): SharedDoc | null {
  if (!textValue) return null;
  try {
    const value = JSON.parse(textValue);
    return isObject(value) ? readDoc(value) : null;
  } catch {
    return null;
  }
}

// `order` is the field order of the document as it was sent; fields added later follow by id.
function placed(fields: Field[], order: readonly string[]): Field[] {
  const rank = new Map(order.map((id, i) => [id, i]));
  const place = (f: Field) => rank.get(String(f.id)) ?? Number.MAX_SAFE_INTEGER;
  return fields.sort((x, y) => place(x) - place(y) || byText(String(x.id), String(y.id)));
}

export function joinDocs(a: SharedDoc, b: SharedDoc, order: readonly string[] = []): SharedDoc {
  const removedStrokes = [...new Set([...a.removedStrokes, ...b.removedStrokes])].sort(byText);
  const gone = new Set(removedStrokes);
  const strokes = new Map<string, Stroke>();
  for (const stroke of [...a.strokes, ...b.strokes]) {
    const key = strokeKey(stroke);
    if (gone.has(key)) continue;
    const had = strokes.get(key);
    // Two records under one id should not happen; the choice is still the same everywhere.
    if (!had || byText(canonical(stroke), canonical(had)) > 0) strokes.set(key, stroke);
  }
  const best = new Map<string, FieldState>();
  const offer = (id: string, state: FieldState) => {
    const had = best.get(id);
    if (!had || fieldRank(state, had) > 0) best.set(id, state);
  };
  for (const doc of [a, b]) {
    for (const f of doc.fields) offer(String(f.id), { live: f });
    for (const t of doc.removedFields) offer(t.id, { removed: t });
  }
  const fields: Field[] = [];
  const removedFields: FieldTombstone[] = [];
  for (const state of best.values()) {
    if ('live' in state) fields.push(state.live);
    else removedFields.push(state.removed);
  }
  return {
    fields: placed(fields, order),
    // Strokes without an id first, as they were; the others by when they were begun.
    strokes: [...strokes.values()].sort((x, y) => byText(x.id ?? '', y.id ?? '')),
    removedStrokes,
    removedFields: removedFields.sort((x, y) => byText(x.id, y.id)),
  };
}

export function sameDoc(a: SharedDoc, b: SharedDoc): boolean {
  return canonical(joinDocs(a, emptyDoc)) === canonical(joinDocs(b, emptyDoc));
}

// Whether two states draw the same document, whatever the order of keys or the marks.
export function sameState(a: Snapshot, b: Snapshot): boolean {
  const fields = (s: Snapshot) => canonical([...s.fields].sort((x, y) => byText(String(x.id), String(y.id))).map(content));
  return canonical(a.strokes) === canonical(b.strokes) && fields(a) === fields(b);
}

function byId(fields: readonly Field[]): Map<string, Field> {
  return new Map(fields.map((f) => [String(f.id), f]));
}

export interface LocalAuthor {
  // This program's id: random for each opened document.
  program: string;
  // The signed-in user: a signature of theirs is theirs to take away.
  user: string;
  // The clock of a new edit of the field: one more than the largest seen, or the wall clock.
  clock(id: string): number;
}

// A field's new state made here from `base`, the state it had in the document.
function edited(base: Field | undefined, next: Field | null, history: SignatureKey[], author: LocalAuthor, id: string): FieldState {
  const at = author.clock(id);
  const before = claimOf(base);
  const plain = next ? withoutMarks(next) : null;
  let claim: { signedAt: number; signedIn: string } | null = null;
  if (plain && plain.signatureData && plain.signedBy) {
    claim =
      before && base!.signatureData === plain.signatureData && before.by === String(plain.signedBy)
        ? { signedAt: before.at, signedIn: before.in }
        : { signedAt: at, signedIn: author.program };
  }
  // A signer taking away or replacing their own signature adds it to the cleared ones; anyone
  // else's change of it builds on the signature, which outranks it.
  const kept = claim && before && claim.signedAt === before.at && claim.signedIn === before.in;
  const cleared = before && before.by === author.user && !kept ? [...history, { at: before.at, in: before.in }] : history;
  const marks = { editedAt: at, editedBy: author.program, ...(cleared.length ? { signCleared: cleared } : {}) };
  if (!plain) return { removed: { id, ...marks } };
  return { live: { ...plain, ...marks, ...(claim ?? {}) } };
}

// Folds what the editor changed between `before` and `after` into the document: a field that
// differs from both what the editor showed and what the document holds was edited here; one
// the editor dropped while the document still holds it was removed here; likewise strokes.
// With `before` null the editor's state is taken as it is, marks and all. `refused` lists the
// fields signed here that already hold an earlier signature of someone else.
export function foldLocal(
  doc: SharedDoc,
  before: Snapshot | null,
  after: Snapshot,
  author: LocalAuthor,
  order: readonly string[] = [],
): { doc: SharedDoc; refused: string[] } {
  if (!before) return { doc: joinDocs(doc, { ...emptyDoc, fields: after.fields, strokes: after.strokes }, order), refused: [] };
  const live = byId(doc.fields);
  const shown = byId(before.fields);
  const now = byId(after.fields);
  const tombstones = new Map(doc.removedFields.map((t) => [t.id, t]));
  const changes: FieldState[] = [];
  for (const [id, field] of now) {
    const was = shown.get(id);
    if (was && content(was) === content(field)) continue;
    const held = live.get(id);
    if (held && content(held) === content(field)) continue;
    changes.push(edited(held, field, readKeys(held ? held.signCleared : tombstones.get(id)?.signCleared), author, id));
  }
  for (const id of shown.keys()) {
    if (now.has(id)) continue;
    const held = live.get(id);
    if (held) changes.push(edited(held, null, readKeys(held.signCleared), author, id));
  }
  const drawn = new Set(after.strokes.map(strokeKey));
  const known = new Set([...doc.strokes.map(strokeKey), ...doc.removedStrokes]);
  const inDoc = new Set(doc.strokes.map(strokeKey));
  const added = after.strokes.filter((s) => !known.has(strokeKey(s)));
  const removed = before.strokes.map(strokeKey).filter((k) => !drawn.has(k) && inDoc.has(k));
  if (changes.length === 0 && added.length === 0 && removed.length === 0) return { doc, refused: [] };
  const local: SharedDoc = {
    fields: changes.flatMap((c) => ('live' in c ? [c.live] : [])),
    removedFields: changes.flatMap((c) => ('removed' in c ? [c.removed] : [])),
    strokes: added,
    removedStrokes: removed,
  };
  const joined = joinDocs(doc, local, order);
  return { doc: joined, refused: lostClaims(local, joined, author.program) };
}

// The fields whose signature made in `program` has given way to another signer's.
export function lostClaims(before: SharedDoc, after: SharedDoc, program: string): string[] {
  const now = byId(after.fields);
  return before.fields.flatMap((f) => {
    const mine = claimOf(f);
    if (!mine || mine.in !== program) return [];
    const theirs = claimOf(now.get(String(f.id)));
    return theirs && theirs.by !== mine.by ? [String(f.id)] : [];
  });
}

// The editor's state once the document has moved on: what the editor changed since `before`
// laid over the document's live state, so an edit made while a remote change was on its way
// is kept (it is folded in when the editor reports it).
export function rebase(doc: SharedDoc, before: Snapshot | null, current: Snapshot, order: readonly string[] = []): Snapshot {
  if (!before) {
    const joined = joinDocs(doc, { ...emptyDoc, fields: current.fields, strokes: current.strokes }, order);
    return { fields: joined.fields, strokes: joined.strokes };
  }
  const shown = byId(before.fields);
  const now = byId(current.fields);
  const result = new Map(doc.fields.map((f) => [String(f.id), f]));
  for (const [id, field] of now) {
    const was = shown.get(id);
    if (!was || content(was) !== content(field)) result.set(id, field);
  }
  for (const id of shown.keys()) if (!now.has(id)) result.delete(id);
  const wasDrawn = new Set(before.strokes.map(strokeKey));
  const drawnNow = new Set(current.strokes.map(strokeKey));
  const strokes = new Map(doc.strokes.map((s) => [strokeKey(s), s]));
  for (const s of current.strokes) if (!wasDrawn.has(strokeKey(s))) strokes.set(strokeKey(s), s);
  for (const key of wasDrawn) if (!drawnNow.has(key)) strokes.delete(key);
  return {
    fields: placed([...result.values()], order),
    strokes: [...strokes.values()].sort((x, y) => byText(x.id ?? '', y.id ?? '')),
  };
}

// The largest clock the document holds for each field.
export function clocksOf(doc: SharedDoc): Map<string, number> {
  const clocks = new Map<string, number>();
  const note = (id: string, at: unknown) => clocks.set(id, Math.max(clocks.get(id) ?? 0, num(at)));
  for (const f of doc.fields) note(String(f.id), f.editedAt);
  for (const t of doc.removedFields) note(t.id, t.editedAt);
  return clocks;
}
