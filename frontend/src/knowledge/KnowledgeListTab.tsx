import { useMemo, useState } from 'react';
import { classPrefix, matchesSearch, type KnowledgeItem } from './knowledgeDocs';
import type { WikiStatuses } from './useWikiStatuses';

const kPageSize = 10;

export interface KnowledgeListTabProps {
  docs: KnowledgeItem[];
  saving: boolean;
  offline: boolean;
  isPersonal: boolean;
  statuses: WikiStatuses;
  onOpenDetail(doc: KnowledgeItem): void;
  onOpenFile(doc: KnowledgeItem): void;
  onRetryWiki(id: string): void;
  onDelete(doc: KnowledgeItem): void;
}

function WikiMark({ status, onRetry }: { status?: string; onRetry(): void }) {
  if (status === 'pending' || status === 'processing') {
    return <span className="spinner knowledge-wiki-mark" title="위키 생성 중" role="img" aria-label="위키 생성 중" />;
  }
  if (status === 'done') {
    return (
      <i className="fi fi-rr-check-circle knowledge-wiki-mark knowledge-wiki-done" title="위키 반영 완료" role="img" aria-label="위키 반영 완료" />
    );
  }
  if (status?.startsWith('failed')) {
    return (
      <button type="button" className="ui-icon-btn knowledge-icon-btn knowledge-danger" title="위키 생성 실패 (클릭하여 재시도)" onClick={onRetry}>
        <i className="fi fi-rr-exclamation" aria-hidden="true" />
      </button>
    );
  }
  return null;
}

export function KnowledgeListTab(props: KnowledgeListTabProps) {
  const { docs, saving, offline, isPersonal, statuses } = props;
  const [search, setSearch] = useState('');
  const [page, setPage] = useState(1);
  const matching = useMemo(() => docs.filter((d) => matchesSearch(d, search)), [docs, search]);
  const pages = Math.max(1, Math.ceil(matching.length / kPageSize));
  const current = Math.min(page, pages);
  const shown = matching.slice((current - 1) * kPageSize, current * kPageSize);
  const canDelete = !offline || isPersonal;

  if (saving) return <p className="ui-muted ui-row knowledge-muted">로딩 중...</p>;

  return (
    <section className="ui-stack knowledge-list">
      <div className="ui-page-head knowledge-head">
        <span className="knowledge-count">총 {matching.length}건</span>
        <input
          className="form-input knowledge-search"
          type="search"
          value={search}
          placeholder="문서 제목, 파일명, 작성자 검색..."
          aria-label="문서 검색"
          onChange={(e) => {
            setSearch(e.target.value);
            setPage(1);
          }}
        />
      </div>
      <ul className="ui-row ui-plain-list knowledge-legend">
        <li>
          <span className="spinner still" aria-hidden="true" /> 위키 생성 중
        </li>
        <li>
          <i className="fi fi-rr-check-circle knowledge-wiki-done" aria-hidden="true" /> 위키 반영 완료
        </li>
        <li>
          <i className="fi fi-rr-exclamation knowledge-danger" aria-hidden="true" /> 오류 (클릭 시 재시도)
        </li>
        <li>
          <i className="fi fi-rr-download" aria-hidden="true" /> 다운로드 / 열기
        </li>
      </ul>
      {matching.length === 0 ? (
        <p className="ui-dashed knowledge-empty">
          {search ? '검색 결과가 없습니다.' : '등록된 지식 문서가 없습니다. 새 문서를 추가해 AI 검색을 활용해보세요.'}
        </p>
      ) : (
        <table className="ui-table knowledge-table">
          <thead>
            <tr>
              <th>제목</th>
              <th>유형</th>
              <th>작성자</th>
              <th>등록일</th>
              <th>관리</th>
            </tr>
          </thead>
          <tbody>
            {shown.map((doc) => (
              <tr key={doc.id}>
                <td>
                  <button type="button" className="ui-plain-button knowledge-title-btn" onClick={() => props.onOpenDetail(doc)}>
                    {doc.title}
                  </button>
                  {doc.original_filename && (
                    <div className="ui-row knowledge-file-line">
                      <span>{doc.original_filename}</span>
                      <WikiMark status={statuses[doc.id]} onRetry={() => props.onRetryWiki(doc.id)} />
                      {doc.file_url && (
                        <button
                          type="button"
                          className="ui-icon-btn knowledge-icon-btn"
                          title={offline ? '로컬에서 열기' : '다운로드/열기'}
                          onClick={() => props.onOpenFile(doc)}
                        >
                          <i className="fi fi-rr-download" aria-hidden="true" />
                        </button>
                      )}
                    </div>
                  )}
                  {!doc.original_filename && statuses[doc.id] && (
                    <div className="ui-row knowledge-file-line">
                      <WikiMark status={statuses[doc.id]} onRetry={() => props.onRetryWiki(doc.id)} />
                    </div>
                  )}
                </td>
                <td>{doc.source_type === 'file' ? '파일 업로드' : '직접 입력'}</td>
                <td>
                  {doc.user ? (
                    <>
                      {classPrefix(doc.user)}
                      <strong>{doc.user.name}</strong>
                    </>
                  ) : (
                    '알 수 없음'
                  )}
                </td>
                <td>{doc.created_at ? new Date(doc.created_at).toLocaleDateString() : ''}</td>
                <td>
                  {canDelete && (
                    <button type="button" className="btn-secondary btn-small knowledge-small-btn knowledge-danger" onClick={() => props.onDelete(doc)}>
                      삭제
                    </button>
                  )}
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      {pages > 1 && (
        <nav className="ui-row knowledge-pager" aria-label="페이지">
          <button type="button" className="btn-secondary btn-small knowledge-small-btn" disabled={current === 1} onClick={() => setPage(current - 1)}>
            이전
          </button>
          {Array.from({ length: pages }, (_, i) => i + 1).map((n) => (
            <button
              key={n}
              type="button"
              className={`btn-secondary btn-small knowledge-small-btn${n === current ? ' knowledge-page-current' : ''}`}
              aria-current={n === current ? 'page' : undefined}
              onClick={() => setPage(n)}
            >
              {n}
            </button>
          ))}
          <button type="button" className="btn-secondary btn-small knowledge-small-btn" disabled={current === pages} onClick={() => setPage(current + 1)}>
            다음
          </button>
        </nav>
      )}
    </section>
  );
}
