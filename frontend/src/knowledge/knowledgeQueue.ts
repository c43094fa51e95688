// Documents added while the school server could not be reached, kept in local storage and sent
// when it answers again.
import { getToken, relayFetch, SCHOOL_RELAY } from '../session/api';
import { offers } from '../bridge';
import type { KnowledgeItem } from './knowledgeDocs';
import { deleteDocumentIndex } from './calls';

const kQueueKey = 'offline_knowledge_queue';
const kDocsPath = '/api/plugins/knowledge/docs';

export function readKnowledgeQueue(storage: Storage = localStorage): KnowledgeItem[] {
  try {
    const value = JSON.parse(storage.getItem(kQueueKey) ?? '[]');
    return Array.isArray(value) ? value : [];
  } catch {
    return [];
  }
}

function writeKnowledgeQueue(docs: KnowledgeItem[]) {
  if (docs.length === 0) localStorage.removeItem(kQueueKey);
  else localStorage.setItem(kQueueKey, JSON.stringify(docs));
}

export function enqueueKnowledgeDoc(doc: KnowledgeItem) {
  writeKnowledgeQueue([...readKnowledgeQueue(), doc]);
}

async function sendQueued(doc: KnowledgeItem): Promise<boolean> {
  try {
    const response = await relayFetch(`${SCHOOL_RELAY}${kDocsPath}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${await getToken()}` },
      body: JSON.stringify({
        title: doc.title,
        source_type: doc.source_type,
        original_filename: doc.original_filename || '',
        content: doc.markdown_content,
      }),
    });
    return response.ok;
  } catch {
    return false;
  }
}

let replayInFlight: Promise<number> | null = null;

async function replayOnce(): Promise<number> {
  const queued = readKnowledgeQueue();
  if (queued.length === 0) return 0;
  const sent = new Set<string>();
  for (const doc of queued) {
    if (await sendQueued(doc)) sent.add(doc.id);
  }
  // Read again: a document queued while the replay ran stays queued.
  writeKnowledgeQueue(readKnowledgeQueue().filter((d) => !sent.has(d.id)));
  // The server has it now and the sync indexes it under the server's id; the local copy's
  // index would answer twice, and stay after the document is deleted on the server.
  if (offers('DeleteDocumentIndex')) {
    await Promise.allSettled([...sent].map((id) => deleteDocumentIndex(id)));
  }
  return sent.size;
}

// The number of documents sent. One replay at a time: a second trigger while one runs shares it,
// so no document is posted twice.
export function replayOfflineKnowledgeQueue(): Promise<number> {
  if (!replayInFlight) {
    replayInFlight = replayOnce().finally(() => {
      replayInFlight = null;
    });
  }
  return replayInFlight;
}
