import { pageCountOf, kCardsPerPage } from './listPaging';

export function Pager({ total, page, setPage, label }: { total: number; page: number; setPage(page: number): void; label: string }) {
  if (total <= kCardsPerPage) return null;
  const count = pageCountOf(total);
  return (
    <nav className="vm-pager ui-row" aria-label={`${label} 페이지`}>
      <button type="button" className="btn-secondary btn-small vm-button" disabled={page <= 1} onClick={() => setPage(page - 1)}>
        이전
      </button>
      <span>
        {page} / {count}
      </span>
      <button type="button" className="btn-secondary btn-small vm-button" disabled={page >= count} onClick={() => setPage(page + 1)}>
        다음
      </button>
    </nav>
  );
}
