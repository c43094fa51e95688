// The dashboard's conversations, kept in the web view's local storage across restarts.
export const kChatSessionsKey = 'knowledge_chat_sessions';
// Tries of one save in all; each retry writes the first half of what the last try wrote.
const kSaveTries = 6;
const kTitleLength = 20;

export interface ReferenceDoc {
  id: string;
  title: string;
  source_type: string;
  markdown_content: string;
  original_filename?: string;
  file_url?: string;
}

export interface Reference {
  doc: ReferenceDoc;
  matchSnippet: string;
  score: number;
  isSemantic: boolean;
}

export interface ChatMessage {
  id: string;
  role: 'user' | 'assistant';
  content: string;
  isGenerating?: boolean;
  elapsedTime?: string;
  references?: Reference[];
}

export interface Conversation {
  id: string;
  title: string;
  updatedAt: string;
  messages: ChatMessage[];
}

export const kWelcomeMessage: ChatMessage = {
  id: 'welcome',
  role: 'assistant',
  content: '무엇이든 물어보세요. 내장된 로컬 AI 리소스와 연동된 규정 문서를 통해 빠르게 안내해 드립니다.',
};

// The first `length` characters followed by "..." when the text is longer.
export function shortened(text: string, length: number): string {
  const chars = [...text];
  return chars.length > length ? `${chars.slice(0, length).join('')}...` : text;
}

export const conversationTitle = (question: string) => shortened(question, kTitleLength);

// An answer that was streaming when the page closed is shown finished, with the text it had.
export function loadConversations(storage: Storage = window.localStorage): Conversation[] {
  let list: unknown;
  try {
    list = JSON.parse(storage.getItem(kChatSessionsKey) ?? '');
  } catch {
    return [];
  }
  if (!Array.isArray(list)) return [];
  return list
    .filter((c): c is Conversation => typeof c === 'object' && c !== null && Array.isArray((c as Conversation).messages))
    .map((c) => ({ ...c, messages: c.messages.map((m) => ({ ...m, isGenerating: false })) }));
}

// A full storage keeps the newest conversations that fit; when not even one fits, the key goes.
export function saveConversations(list: Conversation[], storage: Storage = window.localStorage): void {
  let kept = list;
  for (let attempt = 0; attempt < kSaveTries; attempt++) {
    try {
      storage.setItem(kChatSessionsKey, JSON.stringify(kept));
      return;
    } catch (err) {
      if (kept.length <= 1) {
        console.error('Failed to save chat sessions:', err);
        storage.removeItem(kChatSessionsKey);
        return;
      }
      kept = kept.slice(0, Math.max(1, Math.floor(kept.length / 2)));
    }
  }
  console.error('Failed to save chat sessions after retries');
}
