// The dashboard's screen: questions answered from the school's rules and notices, the earlier
// conversations beside them, and the document viewer the references open.
import { useEffect, useRef, useState, type FormEvent } from 'react';
import type { Announcement, KnowledgeDocument } from './dashboardSync';
import { DocumentViewer } from './DocumentViewer';
import { KnowledgeChatMessage } from './KnowledgeChatMessage';
import type { ReferenceDoc } from './knowledgeChatSessions';
import { useKnowledgeChat } from './useKnowledgeChat';

export interface KnowledgeChatProps {
  documents: KnowledgeDocument[];
  announcements: Announcement[];
  onNavigate(pageId: string): void;
}

export function KnowledgeChat({ documents, announcements, onNavigate }: KnowledgeChatProps) {
  const chat = useKnowledgeChat({ documents, announcements });
  const [viewing, setViewing] = useState<ReferenceDoc | null>(null);
  const [viewerSearch, setViewerSearch] = useState('');
  const messages = useRef<HTMLDivElement>(null);
  const field = useRef<HTMLInputElement>(null);
  const stopButton = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    // The list scrolls itself only: the page around it stays where the teacher has it.
    const box = messages.current;
    if (box) box.scrollTop = box.scrollHeight;
  }, [chat.messages]);
  // The field is disabled while an answer is written: the focus waits on the stop button, then
  // comes back for the next question.
  useEffect(() => {
    (chat.generating ? stopButton.current : field.current)?.focus({ preventScroll: true });
  }, [chat.generating]);

  const submit = (e: FormEvent) => {
    e.preventDefault();
    void chat.ask();
  };

  return (
    <div className="ui-card kchat">
      <section className="kchat-main" aria-label="업무 규정 통합 검색">
        <header className="ui-page-head kchat-head">
          <h2 className="ui-heading">
            <i className="fi fi-rr-search" aria-hidden="true" />
            업무 규정(지식베이스) 통합 검색
          </h2>
          <span className="ui-badge kchat-count">동기화된 문서 수: {documents.length}건</span>
        </header>
        <div ref={messages} className="kchat-messages" role="region" aria-label="대화 내용" tabIndex={0}>
          {chat.messages.map((m, i) => (
            <KnowledgeChatMessage
              key={m.id}
              message={m}
              previous={chat.messages[i - 1]}
              elapsed={chat.elapsed}
              onOpenDocument={setViewing}
              onOpenAnnouncements={() => onNavigate('announcement')}
            />
          ))}
        </div>
        <div className="ui-stack kchat-compose">
          <div className="ui-row kchat-where" role="group" aria-label="답변을 작성할 AI">
            <button
              type="button"
              className={!chat.useCloud ? 'on' : ''}
              aria-pressed={!chat.useCloud}
              disabled={chat.generating}
              onClick={() => chat.setUseCloud(false)}
            >
              <i className="fi fi-rr-laptop" aria-hidden="true" /> 로컬 AI
            </button>
            <button
              type="button"
              className={chat.useCloud ? 'on' : ''}
              aria-pressed={chat.useCloud}
              disabled={chat.generating}
              onClick={() => chat.setUseCloud(true)}
            >
              <i className="fi fi-rr-cloud" aria-hidden="true" /> 클라우드 AI
            </button>
          </div>
          <form className="kchat-form" onSubmit={submit}>
            <input
              ref={field}
              className="form-input"
              type="text"
              value={chat.input}
              aria-label="질문"
              placeholder="단어로 검색하세요 예)초과근무"
              disabled={chat.generating}
              onChange={(e) => chat.setInput(e.target.value)}
            />
            {chat.generating ? (
              <button ref={stopButton} type="button" className="btn-primary kchat-stop" onClick={chat.stop}>
                <i className="fi fi-rr-stop-circle" aria-hidden="true" /> 중지
              </button>
            ) : (
              <button type="submit" className="btn-primary kchat-send" disabled={chat.input.trim() === ''}>
                <i className="fi fi-rr-paper-plane" aria-hidden="true" /> 보내기
              </button>
            )}
          </form>
          <p className="ui-muted kchat-disclaimer">검색어와 AI의 특성상 결과가 정확하지 않거나 오류가 있을 수 있으니 참고용으로 사용을 바랍니다.</p>
        </div>
      </section>
      <aside className="ui-stack kchat-history" aria-label="이전 문의 내역">
        <button type="button" className="btn-secondary kchat-new" onClick={chat.startNew}>
          <i className="fi fi-rr-plus" aria-hidden="true" /> 새 문의하기
        </button>
        <h3>이전 문의 내역</h3>
        {chat.conversations.length === 0 ? (
          <p className="ui-muted kchat-history-empty">이전 검색 내역이 없습니다.</p>
        ) : (
          <ul className="ui-stack ui-plain-list kchat-history-list">
            {chat.conversations.map((c) => (
              <li key={c.id} className={c.id === chat.currentId ? 'current' : ''}>
                <button
                  type="button"
                  className="ui-plain-button kchat-history-open"
                  aria-current={c.id === chat.currentId ? 'true' : undefined}
                  onClick={() => chat.select(c.id)}
                >
                  <i className="fi fi-rr-comment-alt" aria-hidden="true" />
                  <span>{c.title}</span>
                </button>
                <button type="button" className="ui-icon-btn kchat-history-remove" title="삭제" aria-label={`${c.title} 삭제`} onClick={() => chat.remove(c.id)}>
                  <i className="fi fi-rr-trash" aria-hidden="true" />
                </button>
              </li>
            ))}
          </ul>
        )}
      </aside>
      {viewing && (
        <DocumentViewer
          doc={viewing}
          documents={documents}
          search={viewerSearch}
          onSearchChange={setViewerSearch}
          onClose={() => setViewing(null)}
        />
      )}
    </div>
  );
}
