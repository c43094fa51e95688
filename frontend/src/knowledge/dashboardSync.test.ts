import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { waitFor } from '@testing-library/react';
import { argsOf, backend, calls, resetBackend } from '../testing/recordingBackend';
import { fetchRouter } from '../testing/fetchRouter';
import { indexDocument } from './calls';
import { syncDashboard, type Announcement, type KnowledgeDocument } from './dashboardSync';
import { localDocRecord } from './knowledgeDocs';
import { enqueueKnowledgeDoc, replayOfflineKnowledgeQueue } from './knowledgeQueue';

const doc = (id: string, text = `${id} 본문`, fields: Partial<KnowledgeDocument> = {}): KnowledgeDocument => ({
  id,
  title: `문서 ${id}`,
  source_type: 'file',
  markdown_content: text,
  ...fields,
});

const kSync = 'GET /api/plugins/knowledge/sync';
const kAnnouncements = 'GET /api/plugins/announcement?page_size=1000';

function lists() {
  const seen = { docs: [] as KnowledgeDocument[][], announcements: [] as Announcement[][] };
  return {
    seen,
    handlers: {
      onDocuments: (d: KnowledgeDocument[]) => seen.docs.push(d),
      onAnnouncements: (a: Announcement[]) => seen.announcements.push(a),
    },
  };
}

// Indexing operations over a set of ids; a delete ends a little later than it is asked, and
// every index call records which deletes had ended by then.
function fakeIndex(initial: string[], extra: Record<string, unknown> = {}) {
  const indexed = new Set(initial);
  const deleted: string[] = [];
  const deletedWhenIndexing: string[][] = [];
  backend({
    GetIndexedDocIDs: () => (indexed.size ? [...indexed] : null),
    DeleteDocumentIndex: (id: unknown) =>
      new Promise<void>((resolve) =>
        setTimeout(() => {
          indexed.delete(id as string);
          deleted.push(id as string);
          resolve();
        }, 5),
      ),
    IndexDocument: (id: unknown) => {
      deletedWhenIndexing.push([...deleted]);
      indexed.add(id as string);
    },
    ...extra,
  });
  return { indexed, deleted, deletedWhenIndexing };
}

beforeEach(() => {
  resetBackend();
  localStorage.clear();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('dashboard sync', () => {
  it('de-indexes what the server dropped, keeps announcements and queued documents, and indexes every sent document', async () => {
    localStorage.setItem('announcement_cache', JSON.stringify([{ id: 41, title: '예전 공문', content: '예전' }]));
    localStorage.setItem('offline_knowledge_queue', JSON.stringify([{ id: 'local-1700000000000', title: '대기 중' }]));
    localStorage.setItem('knowledge_local_chunks', '[]');
    localStorage.setItem('knowledge_chunk_hashes', '{}');
    const index = fakeIndex(['gone', 'kept', '41', 'local-1700000000000', 'local-1600000000000', 'edited'], {
      GetLocalKnowledge: [doc('kept')],
    });
    const sent = [doc('kept'), doc('edited', '고친 본문'), doc('new', '새 본문', { source_type: undefined }), doc('blank', '')];
    const server = fetchRouter({
      [kSync]: () => [200, { all_ids: ['kept', 'edited', 'new', 'blank'], updated_docs: sent }],
      [kAnnouncements]: () => [200, { announcements: [{ id: 41, title: '예전 공문', content: '예전' }, { id: 42, title: '새 공문', content: '새 내용' }, { id: 43, title: '빈 공문' }] }],
    });
    const { seen, handlers } = lists();

    await syncDashboard(false, handlers);

    expect(localStorage.getItem('knowledge_local_chunks')).toBeNull();
    expect(localStorage.getItem('knowledge_chunk_hashes')).toBeNull();
    // A local id no longer queued was sent long ago: its copy goes like any other.
    expect(argsOf('DeleteDocumentIndex')).toEqual([['gone'], ['local-1600000000000']]);
    await waitFor(() => expect(argsOf('IndexDocument')).toHaveLength(4));
    expect(argsOf('IndexDocument')).toEqual([
      ['kept', '문서 kept', 'file', 'kept 본문'],
      ['edited', '문서 edited', 'file', '고친 본문'],
      ['new', '문서 new', 'text', '새 본문'],
      ['42', '새 공문', 'announcement', '새 내용'],
    ]);
    expect(index.deletedWhenIndexing.every((d) => d.includes('gone'))).toBe(true);
    expect([...index.indexed].sort()).toEqual(['41', '42', 'edited', 'kept', 'local-1700000000000', 'new']);
    expect(seen.docs).toEqual([[doc('kept')], sent]);
    expect(JSON.parse(localStorage.getItem('knowledge_cache')!)).toEqual(sent);
    expect(Number.isNaN(Date.parse(localStorage.getItem('knowledge_last_sync')!))).toBe(false);
    expect(seen.announcements.at(-1)!.map((a) => a.id)).toEqual([41, 42, 43]);
    expect(JSON.parse(localStorage.getItem('announcement_cache')!)).toHaveLength(3);
    expect(server.requests.every((r) => r.url.startsWith('/bridge/relay/school/'))).toBe(true);
  });

  it('a reply without all_ids removes nothing, and a failed index goes on with the next document', async () => {
    fakeIndex(['a', 'b'], {
      IndexDocument: (id: unknown) => (id === 'x' ? new Error('engine busy') : undefined),
    });
    fetchRouter({
      [kSync]: () => [200, { updated_docs: [doc('x'), doc('y')] }],
      [kAnnouncements]: () => [200, {}],
    });
    const { seen, handlers } = lists();
    await syncDashboard(false, handlers);
    expect(argsOf('DeleteDocumentIndex')).toEqual([]);
    expect(argsOf('IndexDocument').map((a) => a[0])).toEqual(['x', 'y']);
    expect(console.error).toHaveBeenCalledWith('IndexDocument failed:', '문서 x', 'engine busy');
    expect(seen.announcements).toEqual([[]]);
  });

  it.each([
    ['unreachable', () => new Error('Failed to fetch')],
    ['failing', () => [503, { error: 'down' }] as [number, unknown]],
  ])('with the server %s, documents come from the mirror and announcements from their cache', async (_, answer) => {
    const cached = [{ id: 9, title: '현장체험학습 안내', content: '신청은 7일 전까지' }];
    localStorage.setItem('announcement_cache', JSON.stringify(cached));
    localStorage.setItem('knowledge_cache', JSON.stringify([doc('stale')]));
    fakeIndex(['kept'], { GetLocalKnowledge: [doc('kept')] });
    fetchRouter({ [kSync]: answer, [kAnnouncements]: answer });
    const { seen, handlers } = lists();
    await syncDashboard(false, handlers);
    expect(seen.docs).toEqual([[doc('kept')]]);
    expect(seen.announcements).toEqual([cached]);
    expect(calls.map(([name]) => name)).toEqual(['GetLocalKnowledge']);
    expect(JSON.parse(localStorage.getItem('knowledge_cache')!)).toEqual([doc('stale')]);
  });

  it('without the mirror operation the documents come from knowledge_cache', async () => {
    localStorage.setItem('knowledge_cache', JSON.stringify([doc('cached')]));
    fetchRouter({});
    const { seen, handlers } = lists();
    await syncDashboard(true, handlers);
    expect(seen.docs).toEqual([[doc('cached')]]);
  });

  it('in personal mode sends nothing and indexes nothing', async () => {
    fakeIndex([], { GetLocalKnowledge: [] });
    const server = fetchRouter({});
    localStorage.setItem('knowledge_local_chunks', '[]');
    const { seen, handlers } = lists();
    await syncDashboard(true, handlers);
    expect(server.requests).toEqual([]);
    expect(calls.map(([name]) => name)).toEqual(['GetLocalKnowledge']);
    expect(seen).toEqual({ docs: [], announcements: [] });
    expect(localStorage.getItem('knowledge_local_chunks')).toBeNull();
  });
});

// A search index keyed by document id, answering how many documents hold a text.
function searchableIndex() {
  const texts = new Map<string, string>();
  backend({
    GetIndexedDocIDs: () => (texts.size ? [...texts.keys()] : null),
    DeleteDocumentIndex: (id: unknown) => void texts.delete(id as string),
    IndexDocument: (id: unknown, _title: unknown, _type: unknown, text: unknown) => void texts.set(id as string, text as string),
    GetLocalKnowledge: [],
    GetToken: 'tok',
  });
  return { found: (word: string) => [...texts.values()].filter((t) => t.includes(word)).length };
}

describe('a document saved offline', () => {
  it('is found once after the replay and the sync, and not at all once the server deleted it', async () => {
    const index = searchableIndex();
    const text = '# 방송실 이용\n방송실열쇠는 교무실에서 빌린다.';
    const local = localDocRecord({ title: '방송실 이용', source_type: 'text', original_filename: '', markdown_content: text }, false);
    enqueueKnowledgeDoc(local);
    await indexDocument(local.id, '방송실 이용', 'text_user_uploaded', text);
    expect(index.found('방송실열쇠')).toBe(1);

    let listed: KnowledgeDocument[] = [];
    fetchRouter({
      'POST /api/plugins/knowledge/docs': () => {
        listed = [doc('kd-1', text, { title: '방송실 이용', source_type: 'text' })];
        return [201, listed[0]];
      },
      [kSync]: () => [200, { all_ids: listed.map((d) => d.id), updated_docs: listed }],
      [kAnnouncements]: () => [200, { announcements: [] }],
    });
    expect(await replayOfflineKnowledgeQueue()).toBe(1);
    await syncDashboard(false, lists().handlers);
    expect(index.found('방송실열쇠')).toBe(1);

    listed = [];
    await syncDashboard(false, lists().handlers);
    expect(index.found('방송실열쇠')).toBe(0);
  });
});
