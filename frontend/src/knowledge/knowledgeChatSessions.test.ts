import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { conversationTitle, loadConversations, saveConversations, type Conversation } from './knowledgeChatSessions';

const conversation = (n: number, text = '답변'): Conversation => ({
  id: String(1700000000000 + n),
  title: `질문 ${n}`,
  updatedAt: '2026-03-02T01:00:00.000Z',
  messages: [
    { id: `${n}_u`, role: 'user', content: `질문 ${n}` },
    { id: `${n}_a`, role: 'assistant', content: text, isGenerating: n === 0, elapsedTime: '1.2' },
  ],
});

// A storage that refuses every write longer than `limit` characters, recording what it was asked.
function cappedStorage(limit: number) {
  const items = new Map<string, string>();
  const tries: number[] = [];
  const storage = {
    getItem: (k: string) => items.get(k) ?? null,
    setItem: (k: string, v: string) => {
      tries.push((JSON.parse(v) as unknown[]).length);
      if (v.length > limit) throw new DOMException('quota', 'QuotaExceededError');
      items.set(k, v);
    },
    removeItem: (k: string) => void items.delete(k),
  } as unknown as Storage;
  return { storage, items, tries };
}

beforeEach(() => vi.spyOn(console, 'error').mockImplementation(() => {}));
afterEach(() => vi.restoreAllMocks());

describe('stored conversations', () => {
  it('a list too large is halved until it fits, keeping the newest', () => {
    const list = Array.from({ length: 10 }, (_, i) => conversation(i + 1, '가'.repeat(200)));
    const one = JSON.stringify([list[0]]).length;
    const { storage, items, tries } = cappedStorage(one * 2 + 10);
    saveConversations(list, storage);
    expect(tries).toEqual([10, 5, 2]);
    expect((JSON.parse(items.get('knowledge_chat_sessions')!) as Conversation[]).map((c) => c.title)).toEqual(['질문 1', '질문 2']);
  });

  it('when not even one conversation fits, the key is removed', () => {
    const { storage, items, tries } = cappedStorage(0);
    items.set('knowledge_chat_sessions', '[{"stale":true}]');
    saveConversations([conversation(1), conversation(2), conversation(3)], storage);
    expect(tries).toEqual([3, 1]);
    expect(items.has('knowledge_chat_sessions')).toBe(false);
  });

  it('gives up after six tries in all', () => {
    const list = Array.from({ length: 100 }, (_, i) => conversation(i));
    const { storage, tries } = cappedStorage(0);
    saveConversations(list, storage);
    expect(tries).toEqual([100, 50, 25, 12, 6, 3]);
  });

  it.each([
    ['missing', null, 0],
    ['not JSON', '{', 0],
    ['not a list', '{"a":1}', 0],
    ['a list', JSON.stringify([conversation(0), conversation(1)]), 2],
  ])('loading a %s value', (_, stored, count) => {
    const { storage, items } = cappedStorage(Infinity);
    if (stored !== null) items.set('knowledge_chat_sessions', stored);
    const loaded = loadConversations(storage);
    expect(loaded).toHaveLength(count);
    expect(loaded.flatMap((c) => c.messages).every((m) => m.isGenerating === false)).toBe(true);
  });

  it.each([
    ['짧은 질문', '짧은 질문'],
    ['가'.repeat(20), '가'.repeat(20)],
    ['가'.repeat(21), `${'가'.repeat(20)}...`],
  ])('title of %s', (question, title) => {
    expect(conversationTitle(question)).toBe(title);
  });
});
