import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fetchRouter } from '../testing/fetchRouter';
import { backend, resetBackend } from '../testing/recordingBackend';
import { localDocRecord } from './knowledgeDocs';
import { enqueueKnowledgeDoc, readKnowledgeQueue, replayOfflineKnowledgeQueue } from './knowledgeQueue';

const kDocs = '/api/plugins/knowledge/docs';

function queued(title: string, source_type = 'text', original_filename = '') {
  return { ...localDocRecord({ title, source_type, original_filename, markdown_content: `# ${title}` }, true), id: `local-${title}` };
}

beforeEach(() => {
  localStorage.clear();
  resetBackend();
  backend({ GetToken: 'tok-7' });
});
afterEach(() => {
  vi.unstubAllGlobals();
});

describe('offline knowledge queue', () => {
  it('sends each queued document, keeps the refused one and stores only it', async () => {
    enqueueKnowledgeDoc(queued('하나', 'file', '규정.pdf'));
    enqueueKnowledgeDoc(queued('둘'));
    const router = fetchRouter({
      [`POST ${kDocs}`]: (r) => ((r.body as { title: string }).title === '둘' ? [500, { error: 'x' }] : [201, {}]),
    });
    expect(await replayOfflineKnowledgeQueue()).toBe(1);
    const sent = router.sent('POST', kDocs);
    expect(sent.map((r) => r.body)).toEqual([
      { title: '하나', source_type: 'file', original_filename: '규정.pdf', content: '# 하나' },
      { title: '둘', source_type: 'text', original_filename: '', content: '# 둘' },
    ]);
    expect(sent[0].url).toBe(`/bridge/relay/school${kDocs}`);
    expect(sent[0].headers.get('Authorization')).toBe('Bearer tok-7');
    expect(sent[0].headers.get('Content-Type')).toBe('application/json');
    expect(readKnowledgeQueue().map((d) => d.title)).toEqual(['둘']);
  });

  it('removes the key when everything was sent, and does nothing without a queue', async () => {
    const router = fetchRouter({ [`POST ${kDocs}`]: () => [201, {}] });
    expect(await replayOfflineKnowledgeQueue()).toBe(0);
    localStorage.setItem('offline_knowledge_queue', '{broken');
    expect(await replayOfflineKnowledgeQueue()).toBe(0);
    expect(router.requests).toHaveLength(0);
    enqueueKnowledgeDoc(queued('하나'));
    expect(await replayOfflineKnowledgeQueue()).toBe(1);
    expect(localStorage.getItem('offline_knowledge_queue')).toBeNull();
  });

  it('never posts a document twice when two triggers come close together', async () => {
    enqueueKnowledgeDoc(queued('하나'));
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    const router = fetchRouter({
      [`POST ${kDocs}`]: async () => {
        await gate;
        return [201, {}];
      },
    });
    const first = replayOfflineKnowledgeQueue();
    const second = replayOfflineKnowledgeQueue();
    // Queued while the replay runs: stays for the next one.
    enqueueKnowledgeDoc(queued('셋'));
    release();
    expect(await first).toBe(1);
    expect(await second).toBe(1);
    expect(router.sent('POST', kDocs)).toHaveLength(1);
    expect(readKnowledgeQueue().map((d) => d.title)).toEqual(['셋']);
    await replayOfflineKnowledgeQueue();
    expect(router.sent('POST', kDocs).map((r) => (r.body as { title: string }).title)).toEqual(['하나', '셋']);
  });
});
