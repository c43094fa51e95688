// A referenced document's text over the whole window, with a search inside it, its download as
// text and the opening of its source file.
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { createPortal } from 'react-dom';
import { SCHOOL_RELAY } from '../session/api';
import { offers } from '../bridge';
import { downloadText } from '../ui/downloadText';
import { trapTab, useModalLayer } from '../ui/modalLayer';
import type { KnowledgeDocument } from './dashboardSync';
import { counterText, nextOccurrence, occurrenceCount, splitByOccurrences } from './documentViewerSearch';
import { knowledgeFileAddress } from './fileAddress';
import type { ReferenceDoc } from './knowledgeChatSessions';
import { openLocalKnowledgeFile } from './calls';

const kScrollDelayMs = 50;

export interface DocumentViewerProps {
  doc: ReferenceDoc;
  documents: KnowledgeDocument[];
  // Kept by the dashboard, so it stays when another document is opened.
  search: string;
  onSearchChange(text: string): void;
  onClose(): void;
}

function openServerFile(fileUrl: string, filename: string | undefined) {
  const a = document.createElement('a');
  a.href = knowledgeFileAddress(SCHOOL_RELAY, fileUrl);
  a.target = '_blank';
  a.rel = 'noopener';
  a.download = filename || 'download';
  document.body.appendChild(a);
  a.click();
  a.remove();
}

export function DocumentViewer({ doc, documents, search, onSearchChange, onClose }: DocumentViewerProps) {
  const layer = useRef<HTMLDivElement>(null);
  useModalLayer(layer);
  const shown: KnowledgeDocument = documents.find((d) => String(d.id) === doc.id) ?? doc;
  const text = shown.markdown_content || doc.markdown_content || '';
  const pieces = useMemo(() => splitByOccurrences(text, search), [text, search]);
  const count = occurrenceCount(pieces);
  const [current, setCurrent] = useState(0);
  const currentMark = useRef<HTMLElement>(null);

  useEffect(() => setCurrent(0), [search, text]);
  useEffect(() => {
    if (count === 0) return;
    const timer = window.setTimeout(() => currentMark.current?.scrollIntoView?.({ behavior: 'smooth', block: 'center' }), kScrollDelayMs);
    return () => window.clearTimeout(timer);
  }, [current, count, search, text]);

  const onSearchKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key !== 'Enter' || e.nativeEvent.isComposing) return;
    e.preventDefault();
    setCurrent((c) => nextOccurrence(c, count));
  };

  const download = () => {
    const name = `${shown.original_filename || shown.title || doc.title}.txt`;
    downloadText(text, name, 'text/markdown;charset=utf-8;');
  };

  const openOriginal = async () => {
    if (offers('OpenLocalKnowledgeFile')) {
      try {
        await openLocalKnowledgeFile(shown.id, shown.original_filename ?? '');
        return;
      } catch (err) {
        console.error('Failed to open the local knowledge file:', err);
      }
    }
    if (shown.file_url) openServerFile(shown.file_url, shown.original_filename);
  };

  // A child of the body: the modal layer makes everything else there inert.
  return createPortal(
    <div
      ref={layer}
      className="ui-backdrop docviewer-overlay"
      role="dialog"
      aria-modal="true"
      aria-labelledby="docviewer-title"
      onKeyDown={(e) => {
        trapTab(e);
        if (e.key === 'Escape') onClose();
      }}
    >
      <div className="docviewer">
        <header className="ui-dialog-head docviewer-head">
          <h2 id="docviewer-title" className="ui-heading docviewer-title">
            <i className={`fi ${shown.source_type === 'file' ? 'fi-rr-file-word' : 'fi-rr-document'}`} aria-hidden="true" />
            <span>{shown.title || doc.title}</span>
          </h2>
          <div className="ui-row docviewer-actions">
            <button type="button" className="btn-secondary btn-small docviewer-button" onClick={download}>
              <i className="fi fi-rr-download" aria-hidden="true" /> 텍스트 다운로드
            </button>
            {(shown.file_url || shown.original_filename) && (
              <button type="button" className="btn-secondary btn-small docviewer-button" onClick={() => void openOriginal()}>
                <i className="fi fi-rr-arrow-up-right-from-square" aria-hidden="true" /> 원본 파일 보기
              </button>
            )}
            <button type="button" className="ui-icon-btn docviewer-close" aria-label="닫기" onClick={onClose}>
              <i className="fi fi-rr-cross" aria-hidden="true" />
            </button>
          </div>
        </header>
        <div className="ui-row docviewer-search">
          <i className="fi fi-rr-search" aria-hidden="true" />
          <input
            className="ui-field"
            type="text"
            value={search}
            placeholder="문서 내 검색 (Enter로 다음 이동)"
            aria-label="문서 내 검색"
            onChange={(e) => onSearchChange(e.target.value)}
            onKeyDown={onSearchKey}
          />
          <span className="docviewer-counter" aria-live="polite">
            {counterText(current, count)}
          </span>
          <button type="button" className="ui-icon-btn docviewer-clear" aria-label="검색어 지우기" onClick={() => onSearchChange('')}>
            <i className="fi fi-rr-cross-small" aria-hidden="true" />
          </button>
        </div>
        <div className="docviewer-body">
          <div className="docviewer-text">
            {pieces.map((p, i) =>
              p.occurrence < 0 ? (
                <span key={i}>{p.text}</span>
              ) : (
                <mark
                  key={i}
                  ref={p.occurrence === current ? currentMark : undefined}
                  className={p.occurrence === current ? 'docviewer-hit current' : 'docviewer-hit'}
                >
                  {p.text}
                </mark>
              ),
            )}
          </div>
        </div>
        {doc.original_filename && (
          <footer className="docviewer-foot">
            원본 파일: {doc.original_filename} (서버에는 최적화를 위해 추출된 텍스트만 보관됩니다)
          </footer>
        )}
      </div>
    </div>,
    document.body,
  );
}
