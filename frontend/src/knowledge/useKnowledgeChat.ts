// The dashboard's conversation: asking, the streamed answer, stopping, and the stored conversations.
import { useCallback, useEffect, useReducer, useRef, useState } from 'react';
import { toast } from 'sonner';
import { offers } from '../bridge';
import { useBackendEvent } from '../ui/useBackendEvent';
import type { Announcement, KnowledgeDocument } from './dashboardSync';
import {
  dashboardModel,
  errorNotice,
  kCloudChatModel,
  kFallbackLocalModel,
  kNoLocalModel,
  kNoStreamingNote,
  kStoppedNote,
  referencesFor,
  searchResults,
  searchTextFor,
  systemTextFor,
} from './knowledgeChatAnswer';
import {
  conversationTitle,
  kWelcomeMessage,
  loadConversations,
  saveConversations,
  type ChatMessage,
  type Conversation,
} from './knowledgeChatSessions';
import { cancelAIGenerate, generateAIStreamTiered, getLocalModels } from './calls';

const kElapsedTickMs = 100;

interface ChatState {
  conversations: Conversation[];
  currentId: string | null;
  messages: ChatMessage[];
  // Moves on every change that must reach the storage.
  saves: number;
}

type ChatAction =
  | { type: 'select'; id: string }
  | { type: 'new' }
  | { type: 'remove'; id: string }
  | { type: 'ask'; conversationId: string; title: string; question: ChatMessage; answer: ChatMessage }
  | { type: 'rollback'; messageIds: string[]; conversationId: string | null }
  | { type: 'chunk'; text: string }
  | { type: 'finish'; elapsedTime: string; append?: string };

function initialState(): ChatState {
  const conversations = loadConversations();
  const first = conversations[0];
  return { conversations, currentId: first?.id ?? null, messages: first ? first.messages : [kWelcomeMessage], saves: 0 };
}

// The shown messages changed: the current conversation takes them and the list is saved.
function withMessages(state: ChatState, messages: ChatMessage[]): ChatState {
  if (state.currentId === null) return { ...state, messages };
  const updatedAt = new Date().toISOString();
  const conversations = state.conversations.map((c) => (c.id === state.currentId ? { ...c, messages, updatedAt } : c));
  return { ...state, conversations, messages, saves: state.saves + 1 };
}

// The streaming answer, when the last message is one.
function streamingAnswer(messages: ChatMessage[]): ChatMessage | undefined {
  const last = messages[messages.length - 1];
  return last && last.role === 'assistant' && last.isGenerating ? last : undefined;
}

function replaceLast(messages: ChatMessage[], message: ChatMessage): ChatMessage[] {
  return [...messages.slice(0, -1), message];
}

function reduce(state: ChatState, action: ChatAction): ChatState {
  switch (action.type) {
    case 'select': {
      const found = state.conversations.find((c) => c.id === action.id);
      return found ? { ...state, currentId: found.id, messages: found.messages } : state;
    }
    case 'new':
      return { ...state, currentId: null, messages: [kWelcomeMessage] };
    case 'remove': {
      const conversations = state.conversations.filter((c) => c.id !== action.id);
      const current = state.currentId === action.id ? { currentId: null, messages: [kWelcomeMessage] } : {};
      return { ...state, ...current, conversations, saves: state.saves + 1 };
    }
    case 'ask': {
      let next = state;
      if (state.currentId === null) {
        const created: Conversation = { id: action.conversationId, title: action.title, updatedAt: new Date().toISOString(), messages: [] };
        next = { ...state, conversations: [created, ...state.conversations], currentId: created.id };
      }
      return withMessages(next, [...state.messages, action.question, action.answer]);
    }
    case 'rollback': {
      if (action.conversationId !== null && state.currentId === action.conversationId) {
        const conversations = state.conversations.filter((c) => c.id !== action.conversationId);
        return { ...state, conversations, currentId: null, messages: [kWelcomeMessage], saves: state.saves + 1 };
      }
      return withMessages(state, state.messages.filter((m) => !action.messageIds.includes(m.id)));
    }
    case 'chunk': {
      const answer = streamingAnswer(state.messages);
      if (!answer) return state;
      return withMessages(state, replaceLast(state.messages, { ...answer, content: answer.content + action.text }));
    }
    case 'finish': {
      const answer = streamingAnswer(state.messages);
      if (!answer) return state;
      const ended = { ...answer, content: answer.content + (action.append ?? ''), isGenerating: false, elapsedTime: action.elapsedTime };
      return withMessages(state, replaceLast(state.messages, ended));
    }
  }
}

export interface ChatSources {
  documents: KnowledgeDocument[];
  announcements: Announcement[];
}

export function useKnowledgeChat(sources: ChatSources) {
  const [state, dispatch] = useReducer(reduce, undefined, initialState);
  const [input, setInput] = useState('');
  const [generating, setGenerating] = useState(false);
  const [elapsed, setElapsed] = useState('0.0');
  const [useCloud, setUseCloud] = useState(false);

  const stateRef = useRef(state);
  stateRef.current = state;
  const sourcesRef = useRef(sources);
  sourcesRef.current = sources;
  const generatingRef = useRef(false);
  const startedAt = useRef(0);
  // Moves when a question is stopped, so the steps still under way for it give up.
  const run = useRef(0);

  useEffect(() => {
    if (state.saves > 0) saveConversations(state.conversations);
  }, [state.saves]);

  useEffect(() => {
    window.isAIGenerating = generating;
  }, [generating]);
  useEffect(
    () => () => {
      window.isAIGenerating = false;
    },
    [],
  );

  const secondsSinceStart = () => ((Date.now() - startedAt.current) / 1000).toFixed(1);

  useEffect(() => {
    if (!generating) return;
    const timer = window.setInterval(() => setElapsed(secondsSinceStart()), kElapsedTickMs);
    return () => window.clearInterval(timer);
  }, [generating]);

  const setGeneratingBoth = (on: boolean) => {
    generatingRef.current = on;
    setGenerating(on);
  };
  const finish = (append?: string) => {
    dispatch({ type: 'finish', elapsedTime: secondsSinceStart(), append });
    setGeneratingBoth(false);
  };

  useBackendEvent('ai:chunk', (payload) => dispatch({ type: 'chunk', text: String(payload ?? '') }));
  useBackendEvent('ai:done', () => finish());
  useBackendEvent('ai:error', (payload) => finish(`\n\n${errorNotice(String(payload ?? ''))}`));

  // The model the answer is written on; nothing when no local model is installed.
  const chooseModel = async (): Promise<string | undefined> => {
    if (useCloud) return kCloudChatModel;
    try {
      const names = await getLocalModels();
      const list = Array.isArray(names) ? names.filter((n): n is string => typeof n === 'string') : [];
      return list.length > 0 ? dashboardModel(list) : undefined;
    } catch (err) {
      console.error('Failed to fetch local AI models:', err);
      return kFallbackLocalModel;
    }
  };

  const ask = async () => {
    const question = input.trim();
    if (question === '' || generatingRef.current) return;
    const mine = ++run.current;
    setInput('');
    startedAt.current = Date.now();
    setElapsed('0.0');
    setGeneratingBoth(true);
    // Stopped before the question was shown: it goes back into the input.
    const stoppedBeforeAsking = () => {
      if (mine === run.current) return false;
      setInput(question);
      return true;
    };

    const searchText = await searchTextFor(question);
    if (stoppedBeforeAsking()) return;
    const results = await searchResults(searchText);
    if (stoppedBeforeAsking()) return;
    const references = referencesFor(results, sourcesRef.current.documents, sourcesRef.current.announcements);

    const stamp = Date.now();
    const conversationId = stateRef.current.currentId === null ? String(stamp) : null;
    const questionMessage: ChatMessage = { id: `${stamp}_u`, role: 'user', content: question };
    const answer: ChatMessage = { id: `${stamp}_a`, role: 'assistant', content: '', isGenerating: true };
    if (references.length > 0) answer.references = references;
    dispatch({ type: 'ask', conversationId: String(stamp), title: conversationTitle(question), question: questionMessage, answer });

    const model = await chooseModel();
    if (mine !== run.current) return;
    if (model === undefined) {
      dispatch({ type: 'rollback', messageIds: [questionMessage.id, answer.id], conversationId });
      setGeneratingBoth(false);
      setInput(question);
      toast.error(kNoLocalModel);
      return;
    }
    if (!offers('GenerateAIStreamTiered')) {
      finish(kNoStreamingNote);
      return;
    }
    try {
      await generateAIStreamTiered(model, systemTextFor(references), question, 'standard', 'general');
    } catch (err) {
      if (mine === run.current) finish(`\n\n${errorNotice(String(err))}`);
    }
  };

  const stop = () => {
    run.current++;
    cancelAIGenerate().catch(() => {});
    finish(kStoppedNote);
  };

  const select = useCallback((id: string) => dispatch({ type: 'select', id }), []);
  const startNew = useCallback(() => dispatch({ type: 'new' }), []);
  const remove = useCallback((id: string) => dispatch({ type: 'remove', id }), []);

  return {
    conversations: state.conversations,
    currentId: state.currentId,
    messages: state.messages,
    input,
    setInput,
    generating,
    elapsed,
    useCloud,
    setUseCloud,
    ask,
    stop,
    select,
    startNew,
    remove,
  };
}
