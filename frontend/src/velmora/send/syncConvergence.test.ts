// Two or three programs on one shared document (two colleagues, one of them also on a second PC)
// against a server that keeps the last post and relays it to every socket. Random edits, random
// delivery order, lost and repeated frames, posts answered late or never, clocks minutes apart:
// once the network is quiet every screen, every program and the server hold one document, every
// stroke drawn and not cleared is there, every field ends in its latest edit, and nothing is left
// to post.
import fc from 'fast-check';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { canClearSignature, canSign, clearSignaturePatch, insertAsset, signWithPad, withoutDrawings, type SignContext } from '../editor/fieldOps';
import type { Field, Stroke } from '../editor/editorTypes';
import { FakeSocket, fakeSyncDeps, syncFrame } from './fakeLiveSync';
import { LiveSync, type RemoteChange } from './liveSync';
import { claimOf, readDoc, sameDoc, sameState, type FieldTombstone } from './syncMerge';

type Marks = { editedAt?: number; editedBy?: string };

interface Post {
  data: unknown;
  answer(ok: boolean): void;
}

interface Program {
  user: string;
  fields: Field[];
  strokes: Stroke[];
  // Remote changes the editor has been handed and not yet rendered.
  updates: RemoteChange[];
  inbox: string[];
  socket: FakeSocket | null;
  sync: LiveSync;
  refusedToasts: number;
}

const text = (id: string, value = ''): Field => ({ id, type: 'text', x: 10, y: 10, width: 200, height: 40, label: '', value });
const slot = (id: string): Field => ({ id, type: 'signature', x: 10, y: 50, width: 200, height: 80, label: '' });
const meta: Field = { id: 'META_OPTIONS', type: 'text', x: -100, y: -100, width: 0, height: 0, label: 'META_OPTIONS', value: '{"mergeSignatures":false,"sharedSingleDoc":true}' };
const sent = [text('field_1', '처음'), text('field_2'), slot('field_3'), slot('field_4'), meta];
const sentIds = new Set(sent.map((f) => f.id));

const op = fc.oneof(
  fc.record({ kind: fc.constant('draw' as const), who: fc.nat(2) }),
  fc.record({ kind: fc.constant('type' as const), who: fc.nat(2), pick: fc.nat(9), word: fc.constantFrom('가', '나다', '라마바', '') }),
  fc.record({ kind: fc.constant('clear' as const), who: fc.nat(2) }),
  fc.record({ kind: fc.constant('add' as const), who: fc.nat(2) }),
  fc.record({ kind: fc.constant('remove' as const), who: fc.nat(2), pick: fc.nat(9) }),
  fc.record({ kind: fc.constant('sign' as const), who: fc.nat(2), pick: fc.nat(9) }),
  fc.record({ kind: fc.constant('stamp' as const), who: fc.nat(2), pick: fc.nat(9) }),
  fc.record({ kind: fc.constant('unsign' as const), who: fc.nat(2), pick: fc.nat(9) }),
  fc.record({ kind: fc.constant('render' as const), who: fc.nat(2) }),
  fc.record({ kind: fc.constant('wait' as const), ms: fc.integer({ min: 0, max: 12_000 }) }),
  fc.record({ kind: fc.constant('answer' as const), pick: fc.nat(9), ok: fc.boolean() }),
  fc.record({ kind: fc.constant('frame' as const), who: fc.nat(2), pick: fc.nat(9), fate: fc.constantFrom('deliver', 'drop', 'repeat') }),
  fc.record({ kind: fc.constant('reconnect' as const), who: fc.nat(2) }),
);
type Op = typeof op extends fc.Arbitrary<infer T> ? T : never;

const scenario = fc.record({
  programs: fc.constantFrom(2, 3),
  // Minutes apart, either way.
  offsets: fc.array(fc.integer({ min: -300_000, max: 300_000 }), { minLength: 3, maxLength: 3 }),
  serverHeldState: fc.boolean(),
  ops: fc.array(op, { minLength: 1, maxLength: 40 }),
});

async function run({ programs: count, offsets, serverHeldState, ops }: typeof scenario extends fc.Arbitrary<infer S> ? S : never) {
  let server: unknown = serverHeldState ? { fields: sent, strokes: [] } : null;
  const pending: Post[] = [];
  const programs: Program[] = [];
  let strokeCount = 0;
  let fieldCount = 0;
  const drawn = new Set<string>();
  const cleared = new Set<string>();
  let posts = 0;

  const relay = (data: unknown) => {
    const frame = JSON.stringify(syncFrame(9, data));
    for (const p of programs) if (p.socket) p.inbox.push(frame);
  };
  const render = (p: Program) => {
    const updates = p.updates.splice(0);
    if (updates.length === 0) return;
    for (const u of updates) {
      p.fields = u.fields(p.fields);
      p.strokes = u.strokes(p.strokes);
    }
    p.sync.localChange(p.fields, p.strokes);
  };
  const change = (p: Program, fields: Field[], strokes: Stroke[] = p.strokes) => {
    p.fields = fields;
    p.strokes = strokes;
    p.sync.localChange(fields, strokes);
  };
  const openSocket = async (p: Program) => {
    await vi.advanceTimersByTimeAsync(0);
    const socket = p.socket;
    if (!socket || socket.readyState !== 0) return;
    socket.open();
    await vi.advanceTimersByTimeAsync(0);
  };

  for (let i = 0; i < count; i += 1) {
    const p = { user: i === 1 ? 'u2' : 'u1', fields: [...sent], strokes: [], updates: [], inbox: [], socket: null, refusedToasts: 0 } as unknown as Program;
    const deps = fakeSyncDeps([], {
      openSocket: () => {
        p.socket = new FakeSocket();
        p.inbox = [];
        return p.socket;
      },
      postSync: (_id, body) =>
        new Promise((resolve, reject) => {
          posts += 1;
          pending.push({
            data: body.data,
            answer: (ok) => {
              if (ok) {
                server = body.data;
                relay(body.data);
                resolve(undefined);
              } else reject(new Error('sync: 500'));
            },
          });
        }),
      readShared: async () => server,
    });
    p.sync = new LiveSync(9, p.user, (c) => p.updates.push(c), deps, {
      lastSynced: serverHeldState ? JSON.stringify(server) : null,
      order: sent.map((f) => f.id),
      now: () => Date.now() + offsets[i],
      onSignatureRefused: () => (p.refusedToasts += 1),
    });
    programs.push(p);
  }
  for (const p of programs) {
    p.sync.start();
    // The editor reports the state it opened with, as its first render does.
    p.sync.localChange(p.fields, p.strokes);
    await openSocket(p);
  }

  // Which text edits each program has seen, directly or through an edit made after it: an edit
  // made having seen another is the later one, whatever the clocks say.
  let edits = 0;
  const knewOf = new Map<number, Set<number>>();
  const editsOf = new Map<string, number[]>();
  const seen = new Map<Program, Map<string, Set<number>>>();
  const knows = (p: Program, id: string) => {
    if (!seen.has(p)) seen.set(p, new Map());
    const byField = seen.get(p)!;
    if (!byField.has(id)) byField.set(id, new Set());
    return byField.get(id)!;
  };
  const tagOf = (f: Field | undefined) => Number(/#(\d+)$/.exec(f?.value ?? '')?.[1] ?? 0);
  const observe = (p: Program) => {
    for (const f of p.fields) {
      const tag = tagOf(f);
      if (!tag) continue;
      const set = knows(p, f.id);
      set.add(tag);
      for (const earlier of knewOf.get(tag) ?? []) set.add(earlier);
    }
  };

  // Every signature put into a field, and whether its signer took it back.
  let signCount = 0;
  const signatures = new Map<string, { data: string; takenBack: boolean }[]>();
  const signed = (p: Program, next: Field[], data: string) => {
    const field = next.find((f) => f.signatureData === data)!;
    signatures.set(field.id, [...(signatures.get(field.id) ?? []), { data, takenBack: false }]);
    change(p, next);
  };
  const takenBack = (id: string, data: string) => {
    for (const s of signatures.get(id) ?? []) if (s.data === data) s.takenBack = true;
  };

  const signing = (p: Program): SignContext => ({ readOnly: false, isSigned: false, viewerId: p.user, users: [] });
  const pickOf = <T,>(list: T[], n: number): T | undefined => (list.length ? list[n % list.length] : undefined);

  const apply = async (o: Op) => {
    if (o.kind === 'wait') {
      await vi.advanceTimersByTimeAsync(o.ms);
      return;
    }
    if (o.kind === 'answer') {
      const post = pending.splice(o.pick % Math.max(1, pending.length), 1)[0];
      post?.answer(o.ok);
      await vi.advanceTimersByTimeAsync(0);
      return;
    }
    const p = programs[o.who % programs.length];
    switch (o.kind) {
      case 'draw': {
        strokeCount += 1;
        const id = `s${String(strokeCount).padStart(4, '0')}`;
        drawn.add(id);
        change(p, p.fields, [...p.strokes, { id, points: [{ x: strokeCount, y: 1 }, { x: 2, y: 2 }], size: 3, isEraser: false }]);
        break;
      }
      case 'type': {
        const target = pickOf(p.fields.filter((f) => f.type === 'text' && f.id !== 'META_OPTIONS'), o.pick);
        if (!target) break;
        observe(p);
        edits += 1;
        knewOf.set(edits, new Set(knows(p, target.id)));
        change(p, p.fields.map((f) => (f.id === target.id ? { ...f, value: `${o.word}#${edits}` } : f)));
        editsOf.set(target.id, [...(editsOf.get(target.id) ?? []), edits]);
        break;
      }
      case 'clear':
        for (const s of p.strokes) cleared.add(s.id!);
        change(p, withoutDrawings(p.fields), []);
        break;
      case 'add':
        fieldCount += 1;
        change(p, [...p.fields, text(`field_9${fieldCount}`, `새 칸 ${fieldCount}`)]);
        break;
      case 'remove': {
        const target = pickOf(p.fields.filter((f) => !sentIds.has(f.id) && !(f.signedBy && f.signedBy !== p.user)), o.pick);
        if (!target) break;
        if (target.signatureData) takenBack(target.id, target.signatureData);
        change(p, p.fields.filter((f) => f.id !== target.id));
        break;
      }
      case 'sign': {
        const target = pickOf(p.fields.filter((f) => canSign(f, signing(p))), o.pick);
        const data = `data:image/png;base64,PAD${(signCount += 1)}`;
        const next = target && signWithPad(p.fields, target.id, data, p.user);
        if (next) signed(p, next, data);
        break;
      }
      case 'stamp': {
        const target = pickOf(p.fields.filter((f) => f.type === 'signature'), o.pick);
        const data = `data:image/png;base64,STAMP${(signCount += 1)}`;
        const next = insertAsset(p.fields, target?.id ?? null, data, 'stamp', 1_700_000_000_000 + signCount, p.user, true);
        if (next) signed(p, next, data);
        break;
      }
      case 'unsign': {
        const target = pickOf(p.fields.filter((f) => canClearSignature(f, signing(p))), o.pick);
        if (!target) break;
        takenBack(target.id, target.signatureData!);
        change(p, p.fields.map((f) => (f.id === target.id ? { ...f, ...clearSignaturePatch(f) } : f)));
        break;
      }
      case 'render':
        render(p);
        break;
      case 'frame': {
        if (p.inbox.length === 0) break;
        const i = o.pick % p.inbox.length;
        const frame = p.inbox[i];
        if (o.fate !== 'repeat') p.inbox.splice(i, 1);
        if (o.fate !== 'drop') p.socket?.onmessage?.({ data: frame });
        break;
      }
      case 'reconnect':
        p.socket?.onclose?.(new Event('close'));
        await vi.advanceTimersByTimeAsync(3000);
        await openSocket(p);
        break;
    }
  };

  // Every field state a program made, as it entered that program's document.
  const made = new Map<string, Map<string, Field | FieldTombstone>>();
  const record = (p: Program) => {
    const doc = p.sync.state();
    for (const state of [...doc.fields, ...doc.removedFields]) {
      if (state.editedBy !== p.sync.programId) continue;
      const id = String(state.id);
      if (!made.has(id)) made.set(id, new Map());
      made.get(id)!.set(JSON.stringify(state), state);
    }
  };
  for (const o of ops) {
    await apply(o);
    programs.forEach(record);
    programs.forEach(observe);
  }

  // The network comes back: every post is answered (late ones too), every frame delivered, each
  // screen renders, and every program reads the server once more as a reopened socket does.
  for (let round = 0; round < 40; round += 1) {
    while (pending.length > 0 || programs.some((p) => p.inbox.length > 0 || p.updates.length > 0)) {
      pending.splice(0).forEach((post) => post.answer(true));
      await vi.advanceTimersByTimeAsync(0);
      for (const p of programs) {
        for (const frame of p.inbox.splice(0)) p.socket?.onmessage?.({ data: frame });
        render(p);
      }
      await vi.advanceTimersByTimeAsync(0);
    }
    if (round % 4 === 0) for (const p of programs) await p.sync.catchUp();
    await vi.advanceTimersByTimeAsync(round < 20 ? 300 : 31_000);
    if (pending.length === 0 && programs.every((p) => p.inbox.length === 0 && p.updates.length === 0) && round > 8) break;
  }

  const docs = programs.map((p) => p.sync.state());
  const held = readDoc(server);
  for (const [i, p] of programs.entries()) {
    expect(sameDoc(docs[i], docs[0]), `program ${i} holds the same document`).toBe(true);
    expect(sameState({ fields: p.fields, strokes: p.strokes }, docs[0]), `screen ${i} shows it`).toBe(true);
  }
  expect(sameDoc(held, docs[0]), 'the server holds it').toBe(true);

  const strokes = new Set(docs[0].strokes.map((s) => s.id));
  expect([...strokes].sort()).toEqual([...drawn].filter((id) => !cleared.has(id)).sort());

  // A text field ends in its latest edit or removal. In a signature field the first signature
  // made stays unless its own signer took it away, and one that stays is the first made on what
  // the field held before it.
  const finalOf = (id: string) => docs[0].fields.find((f) => f.id === id) ?? docs[0].removedFields.find((t) => t.id === id);
  const later = (a: Marks, b: Marks) => (a.editedAt ?? 0) - (b.editedAt ?? 0) || ((a.editedBy ?? '') < (b.editedBy ?? '') ? -1 : (a.editedBy ?? '') > (b.editedBy ?? '') ? 1 : 0);
  const key = (k: { at: number; in: string }) => `${String(k.at).padStart(16, '0')}/${k.in}`;
  const history = (s: Field | FieldTombstone) => JSON.stringify(s.signCleared ?? []);
  for (const [id, states] of made) {
    const all = [...states.values()];
    const end = finalOf(id)!;
    expect(end, `field ${id} is known`).toBeDefined();
    const claims = all.flatMap((s) => ('type' in s && claimOf(s) ? [{ state: s, claim: claimOf(s)! }] : []));
    if (claims.length === 0 && !all.some((s) => s.signCleared?.length)) {
      for (const s of all) expect(later(end, s), `latest edit of ${id}`).toBeGreaterThanOrEqual(0);
      continue;
    }
    const cleared = new Set(all.flatMap((s) => (s.signCleared ?? []).map(key)));
    const first = [...claims].sort((x, y) => (key(x.claim) < key(y.claim) ? -1 : 1))[0];
    const held = 'type' in end ? claimOf(end) : null;
    if (first && !cleared.has(key(first.claim))) expect(held, `the first signature in ${id} stays`).toMatchObject(first.claim);
    if (held) {
      const rivals = claims.filter((c) => history(c.state) === history(end) && key(c.claim) < key(held));
      expect(rivals, `no earlier signature on the same history of ${id}`).toEqual([]);
    }
  }

  // A field only one signature was ever put into holds it until its signer takes it back.
  for (const [id, list] of signatures) {
    if (list.length !== 1) continue;
    const end = docs[0].fields.find((f) => f.id === id);
    expect(end?.signatureData, `the one signature in ${id}`).toBe(list[0].takenBack ? undefined : list[0].data);
  }

  for (const [id, tags] of editsOf) {
    const end = docs[0].fields.find((f) => f.id === id);
    if (!end) continue;
    const tag = tagOf(end);
    expect(tags, `${id} shows one of the edits made to it`).toContain(tag);
    const overtaken = tags.filter((m) => knewOf.get(m)!.has(tag));
    expect(overtaken, `${id} ends in an edit no later edit had seen`).toEqual([]);
  }

  // Settled: nothing more is posted.
  const before = posts;
  await vi.advanceTimersByTimeAsync(60_000);
  expect(posts - before, 'posts after settling').toBe(0);
  for (const p of programs) p.sync.stop();
  return { doc: docs[0] };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date('2026-03-02T08:30:00Z'));
});
afterEach(() => vi.useRealTimers());

describe('a shared document on two or three programs', () => {
  it('settles on one document that loses nothing, whatever the network does', async () => {
    await fc.assert(fc.asyncProperty(scenario, async (s) => void (await run(s))), { numRuns: 150 });
    // Seconds alone; a loaded machine running the whole suite takes far longer.
  }, 180_000);
});
