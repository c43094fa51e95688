// One message of the dashboard's conversation: a question on the right, an answer on the left with
// its references and, once finished, its time and the offer to share it.
import { useState } from 'react';
import { MarkdownView } from '../ui/MarkdownView';
import { KnowledgeChatReferences } from './KnowledgeChatReferences';
import { shareQuestionAndAnswer } from './knowledgeChatShare';
import type { ChatMessage, ReferenceDoc } from './knowledgeChatSessions';

export interface KnowledgeChatMessageProps {
  message: ChatMessage;
  // The message before this one, for sharing an answer with its question.
  previous?: ChatMessage;
  elapsed: string;
  onOpenDocument(doc: ReferenceDoc): void;
  onOpenAnnouncements(): void;
}

// Without a question right before the answer there is nothing to share.
function ShareButton({ question, answer }: { question?: string; answer: string }) {
  const [sharing, setSharing] = useState(false);
  const share = async () => {
    if (question === undefined) return;
    setSharing(true);
    try {
      await shareQuestionAndAnswer(question, answer);
    } finally {
      setSharing(false);
    }
  };
  return (
    <button type="button" className="kchat-share" disabled={sharing} onClick={() => void share()}>
      {sharing ? '공유 중...' : '💡 이 질의응답을 공유 지식베이스에 추가하기'}
    </button>
  );
}

export function KnowledgeChatMessage({ message, previous, elapsed, onOpenDocument, onOpenAnnouncements }: KnowledgeChatMessageProps) {
  if (message.role === 'user') {
    return (
      <div className="kchat-msg kchat-msg-user">
        <div className="kchat-bubble kchat-markdown">
          <MarkdownView>{message.content}</MarkdownView>
        </div>
      </div>
    );
  }
  const generating = message.isGenerating === true;
  const finished = !generating && message.id !== 'welcome' && message.content !== '';
  return (
    <div className="kchat-msg kchat-msg-ai">
      <div className="kchat-avatar" aria-hidden="true">
        <i className="fi fi-rr-robot" />
      </div>
      <div className="kchat-answer">
        <div className="ui-row kchat-label">
          AI 규정 어시스턴트
          {generating && <span className="kchat-writing">작성 중... ({elapsed}초)</span>}
        </div>
        <div className="kchat-bubble kchat-markdown">
          {generating && message.content === '' ? (
            <div className="kchat-thinking" role="status">
              <span className="kchat-dots" aria-hidden="true">
                <span />
                <span />
                <span />
              </span>
              규정 및 지침을 확인하며 답변을 작성 중입니다... (⏱️ {elapsed}초)
            </div>
          ) : (
            <MarkdownView>{message.content}</MarkdownView>
          )}
        </div>
        {message.references && message.references.length > 0 && (
          <KnowledgeChatReferences
            references={message.references}
            generating={generating}
            onOpenDocument={onOpenDocument}
            onOpenAnnouncements={onOpenAnnouncements}
          />
        )}
        {finished && (
          <div className="ui-row kchat-footer">
            <span className="ui-muted kchat-time">완료 소요 시간: {message.elapsedTime || '0.0'}초</span>
            <ShareButton question={previous?.role === 'user' ? previous.content : undefined} answer={message.content} />
          </div>
        )}
      </div>
    </div>
  );
}
