// The passages an answer was written from, each opening its document or its announcement.
import { useState } from 'react';
import type { Reference, ReferenceDoc } from './knowledgeChatSessions';

interface TypeLook {
  icon: string;
  color: string;
}

const kAccent = 'var(--color-accent)';
const kLooks: Record<string, TypeLook> = {
  file: { icon: 'fi fi-rr-file-word', color: kAccent },
  wiki: { icon: 'fi fi-rr-book-open-cover', color: '#10b981' },
  qa: { icon: 'fi fi-rr-comment-alt', color: '#f59e0b' },
  announcement: { icon: 'fi fi-rr-envelope-open', color: '#8b5cf6' },
};
const kOtherLook: TypeLook = { icon: 'fi fi-rr-document', color: kAccent };

export const lookOf = (sourceType: string): TypeLook => kLooks[sourceType] ?? kOtherLook;

export interface KnowledgeChatReferencesProps {
  references: Reference[];
  generating: boolean;
  onOpenDocument(doc: ReferenceDoc): void;
  onOpenAnnouncements(): void;
}

export function KnowledgeChatReferences({ references, generating, onOpenDocument, onOpenAnnouncements }: KnowledgeChatReferencesProps) {
  const [open, setOpen] = useState(false);
  if (generating) {
    return (
      <p className="ui-muted kchat-refs-wait">
        <span aria-hidden="true">⏳</span> AI 답변이 완료된 후 참고 규정 문서를 볼 수 있습니다.
      </p>
    );
  }
  return (
    <div className="kchat-refs">
      <button type="button" className="btn-secondary btn-small kchat-refs-toggle" aria-expanded={open} onClick={() => setOpen((o) => !o)}>
        <i className={`fi ${open ? 'fi-rr-angle-small-up' : 'fi-rr-angle-small-down'}`} aria-hidden="true" />
        참고 규정 문서 ({references.length}건)
      </button>
      {open && (
        <ol className="ui-stack ui-plain-list kchat-refs-list">
          {references.map((r, i) => {
            const look = lookOf(r.doc.source_type);
            const isAnnouncement = r.doc.source_type === 'announcement';
            return (
              <li key={`${r.doc.id}-${i}`} className="ui-card kchat-ref" style={{ borderLeftColor: look.color }}>
                <div className="kchat-ref-head">
                  <span className="kchat-ref-badge" style={{ background: look.color }}>
                    참고{i + 1}
                  </span>
                  <i className={look.icon} style={{ color: look.color }} aria-hidden="true" />
                  <span className="kchat-ref-title">{isAnnouncement ? `[공문] ${r.doc.title}` : r.doc.title}</span>
                </div>
                <p className="kchat-ref-snippet">{r.matchSnippet}</p>
                <button
                  type="button"
                  className="btn-secondary btn-small kchat-ref-open"
                  onClick={() => (isAnnouncement ? onOpenAnnouncements() : onOpenDocument(r.doc))}
                >
                  {isAnnouncement ? '공문 확인하기' : '문서 보기'}
                </button>
              </li>
            );
          })}
        </ol>
      )}
    </div>
  );
}
