// The dashboard's document and announcement lists, and the local search index brought up to date
// with the school server's documents each time the dashboard opens.
import { apiFetch } from '../session/api';
import { offers } from '../bridge';
import { readKnowledgeQueue } from './knowledgeQueue';
import { deleteDocumentIndex, getIndexedDocIDs, getLocalKnowledge, indexDocument } from './calls';

export interface KnowledgeDocument {
  id: string;
  title?: string;
  source_type?: string;
  markdown_content?: string;
  content?: string;
  original_filename?: string;
  file_url?: string;
}

export interface Announcement {
  id: string | number;
  title?: string;
  content?: string;
}

export const kKnowledgeCacheKey = 'knowledge_cache';
export const kKnowledgeLastSyncKey = 'knowledge_last_sync';
export const kAnnouncementCacheKey = 'announcement_cache';
const kObsoleteKeys = ['knowledge_local_chunks', 'knowledge_chunk_hashes'];

export interface DashboardLists {
  onDocuments(docs: KnowledgeDocument[]): void;
  onAnnouncements(announcements: Announcement[]): void;
}

function readList<T>(storage: Storage, key: string): T[] {
  try {
    const value = JSON.parse(storage.getItem(key) ?? '');
    return Array.isArray(value) ? value : [];
  } catch {
    return [];
  }
}

const hasText = (text: unknown): text is string => typeof text === 'string' && text !== '';

function indexingOffered(): boolean {
  return offers('GetIndexedDocIDs') && offers('DeleteDocumentIndex') && offers('IndexDocument');
}

async function indexedIds(): Promise<Set<string>> {
  try {
    const ids = await getIndexedDocIDs();
    return new Set(Array.isArray(ids) ? ids.map(String) : []);
  } catch {
    return new Set();
  }
}

async function localDocuments(storage: Storage): Promise<KnowledgeDocument[]> {
  if (!offers('GetLocalKnowledge')) return readList<KnowledgeDocument>(storage, kKnowledgeCacheKey);
  const docs = await getLocalKnowledge();
  return Array.isArray(docs) ? docs : [];
}

async function syncDocuments(storage: Storage, lists: DashboardLists): Promise<void> {
  const response = await apiFetch('/api/plugins/knowledge/sync');
  if (!response.ok) return;
  const reply = await response.json();
  const docs: KnowledgeDocument[] = Array.isArray(reply?.updated_docs) ? reply.updated_docs : [];
  lists.onDocuments(docs);
  storage.setItem(kKnowledgeCacheKey, JSON.stringify(docs));
  storage.setItem(kKnowledgeLastSyncKey, new Date().toISOString());
  if (!indexingOffered()) return;

  const indexed = await indexedIds();
  // Announcements and documents still waiting in the offline queue are indexed too but never
  // listed in `all_ids`; a reply without the list says nothing about what is gone.
  if (Array.isArray(reply?.all_ids)) {
    const current = new Set<string>(reply.all_ids.map(String));
    const announced = new Set(readList<Announcement>(storage, kAnnouncementCacheKey).map((a) => String(a?.id)));
    const queued = new Set(readKnowledgeQueue(storage).map((d) => String(d?.id)));
    const gone = [...indexed].filter((id) => !current.has(id) && !announced.has(id) && !queued.has(id));
    // Finished before anything is indexed again, so no later search loses a document to a late delete.
    await Promise.allSettled(gone.map((id) => deleteDocumentIndex(id)));
  }
  // Every document sent with text goes to the index, which itself skips the unchanged ones.
  for (const doc of docs) {
    if (!hasText(doc.markdown_content)) continue;
    try {
      await indexDocument(String(doc.id), doc.title ?? '', doc.source_type || 'text', doc.markdown_content);
    } catch (err) {
      console.error('IndexDocument failed:', doc.title, err);
    }
  }
}

async function syncAnnouncements(storage: Storage, lists: DashboardLists): Promise<void> {
  let response: Response | undefined;
  try {
    response = await apiFetch('/api/plugins/announcement?page_size=1000');
  } catch (err) {
    console.error('Failed to sync knowledge docs', err);
  }
  if (!response?.ok) {
    lists.onAnnouncements(readList<Announcement>(storage, kAnnouncementCacheKey));
    return;
  }
  const reply = await response.json();
  const announcements: Announcement[] = Array.isArray(reply?.announcements) ? reply.announcements : [];
  lists.onAnnouncements(announcements);
  storage.setItem(kAnnouncementCacheKey, JSON.stringify(announcements));
  if (!indexingOffered()) return;
  const indexed = await indexedIds();
  for (const a of announcements) {
    if (!hasText(a.content) || indexed.has(String(a.id))) continue;
    indexDocument(String(a.id), a.title ?? '', 'announcement', a.content).catch(() => {});
  }
}

// Runs in the background of the open page; every failure is logged and leaves the lists as they are.
export async function syncDashboard(isPersonal: boolean, lists: DashboardLists, storage: Storage = window.localStorage): Promise<void> {
  for (const key of kObsoleteKeys) storage.removeItem(key);
  try {
    const docs = await localDocuments(storage);
    if (docs.length > 0) lists.onDocuments(docs);
  } catch (err) {
    console.error('Failed to sync knowledge docs', err);
  }
  if (isPersonal) return;
  try {
    await syncDocuments(storage, lists);
  } catch (err) {
    console.error('Failed to sync knowledge docs', err);
  }
  try {
    await syncAnnouncements(storage, lists);
  } catch (err) {
    console.error('Failed to sync knowledge docs', err);
  }
}
