import { PAGE_TABLE, pagesWhere } from './pageTable';

// Every page id the frame knows, with the title its header shows.
export const PAGE_TITLES: Readonly<Record<string, string>> = Object.fromEntries(
  Object.entries(PAGE_TABLE).map(([id, page]) => [id, page.title]),
);

// The supplies page serves two ids, each with its own category and heading.
export const SUPPLIES_PAGES: Readonly<Record<string, { category: string; heading: string }>> = {
  schoolsupplies: { category: 'schoolsupplies', heading: '학교 준비물 관리' },
  peequipment: { category: 'peequipment', heading: '체육 교구 관리' },
};

// Pages that fill the body without padding.
export const FLUSH_PAGES = pagesWhere((page) => page.flush);

export function pageTitle(pageId: string): string {
  return Object.prototype.hasOwnProperty.call(PAGE_TITLES, pageId) ? PAGE_TITLES[pageId] : pageId;
}
