import { useEffect, useState } from 'react';
import { MarkdownView } from '../ui/MarkdownView';
import type { KnowledgeItem } from './knowledgeDocs';
import { deleteWikiPage, getWikiPage } from './calls';
import type { WikiPage, WikiPageSummary } from '../bridge/operations.gen';

export type { WikiPageSummary };

export interface KnowledgeWikiTabProps {
  pages: WikiPageSummary[];
  loading: boolean;
  docs: KnowledgeItem[];
  onReload(): Promise<void>;
  onOpenFile(doc: KnowledgeItem): void;
}

function localTime(value: string): string {
  return value ? new Date(value).toLocaleString() : '';
}

export function KnowledgeWikiTab({ pages, loading, docs, onReload, onOpenFile }: KnowledgeWikiTabProps) {
  const [chosen, setChosen] = useState<WikiPage | null>(null);

  useEffect(() => {
    void onReload();
  }, [onReload]);

  const choose = async (id: string) => {
    try {
      const page: WikiPage = await getWikiPage(id);
      setChosen(page);
    } catch (err) {
      console.error('Failed to load a wiki page', err);
    }
  };

  const remove = async (page: WikiPage) => {
    if (!window.confirm('이 위키 문서를 삭제하시겠습니까?')) return;
    try {
      await deleteWikiPage(page.id);
      setChosen(null);
      await onReload();
    } catch (err) {
      console.error('Failed to delete a wiki page', err);
    }
  };

  return (
    <section className="knowledge-wiki">
      <aside className="ui-panel ui-stack knowledge-wiki-list">
        <h3 className="ui-heading">위키 문서 목록</h3>
        {pages.length === 0 ? (
          <p className="ui-muted ui-row knowledge-muted">{loading ? '로딩 중...' : '생성된 위키가 없습니다.'}</p>
        ) : (
          <ul className="ui-stack ui-plain-list">
            {pages.map((p) => (
              <li key={p.id}>
                <button
                  type="button"
                  className={`ui-plain-button knowledge-wiki-item${chosen?.id === p.id ? ' knowledge-wiki-item-chosen' : ''}`}
                  aria-current={chosen?.id === p.id ? 'true' : undefined}
                  onClick={() => void choose(p.id)}
                >
                  <strong>{p.topic}</strong>
                  <span className="ui-muted knowledge-muted-inline">{(p.source_doc_ids ?? []).length}개 원본 반영</span>
                  <span className="ui-muted knowledge-muted-inline">{localTime(p.updated_at)}</span>
                </button>
              </li>
            ))}
          </ul>
        )}
      </aside>
      <article className="ui-panel ui-stack knowledge-wiki-page">
        {chosen ? (
          <>
            <div className="ui-page-head knowledge-head">
              <h3 className="ui-heading">{chosen.topic}</h3>
              <button type="button" className="btn-secondary btn-small knowledge-small-btn knowledge-danger" onClick={() => void remove(chosen)}>
                위키 삭제
              </button>
            </div>
            <p className="ui-muted knowledge-muted-inline">
              마지막 갱신: {localTime(chosen.updated_at)} · {chosen.synth_model}
            </p>
            <div className="knowledge-markdown">
              <MarkdownView>{chosen.content}</MarkdownView>
            </div>
            <h4>📎 원본 문서</h4>
            <ul className="ui-stack ui-plain-list knowledge-sources">
              {(chosen.source_doc_ids ?? []).map((id) => {
                const doc = docs.find((d) => d.id === id);
                return (
                  <li key={id} className="ui-row">
                    {doc ? (
                      <>
                        <span>{doc.original_filename || doc.title}</span>
                        <button type="button" className="btn-secondary btn-small knowledge-small-btn" onClick={() => onOpenFile(doc)}>
                          열기
                        </button>
                      </>
                    ) : (
                      <span className="ui-muted knowledge-muted-inline">{id}</span>
                    )}
                  </li>
                );
              })}
            </ul>
          </>
        ) : (
          <p className="ui-dashed knowledge-empty">좌측에서 위키 문서를 선택해주세요</p>
        )}
      </article>
    </section>
  );
}
