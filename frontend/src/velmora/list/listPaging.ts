export const kCardsPerPage = 10;

export function pageCountOf(total: number): number {
  return Math.max(1, Math.ceil(total / kCardsPerPage));
}

export function pageOf<T>(list: readonly T[], page: number): T[] {
  const start = (page - 1) * kCardsPerPage;
  return list.slice(start, start + kCardsPerPage);
}

export function matchesSearch(title: unknown, query: string): boolean {
  return String(title ?? '').toLowerCase().includes(query.toLowerCase());
}
