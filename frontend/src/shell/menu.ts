// The sidebar's menu: its groups, which pages each mode and the offline state allow, and the
// favourites and open groups that the sidebar keeps in local storage.
import { menuItemsOf, pagesWhere, type MenuGroupKey } from './pageTable';

export interface MenuItem {
  id: string;
  label: string;
  icon: string;
}

export type GroupKey = 'favorites' | MenuGroupKey;

export interface MenuGroup {
  key: GroupKey;
  title: string;
  items: MenuItem[];
}

export const TOP_ITEM: MenuItem = menuItemsOf('top')[0];

export const FAVORITES_TITLE = '📌 내 즐겨찾기';

const kGroupTitles: ReadonlyArray<[MenuGroupKey, string]> = [
  ['work', '업무 관련'],
  ['classes', '수업 관련'],
  ['materials', '문서 도구'],
  ['students', '학생 관련'],
  ['other', '기타'],
  ['system', '지원'],
];

export const MENU_GROUPS: readonly MenuGroup[] = kGroupTitles.map(([key, title]) => ({ key, title, items: menuItemsOf(key) }));

export const PERSONAL_PAGES = pagesWhere((page) => page.personal);
export const OFFLINE_PAGES = pagesWhere((page) => page.offline);
export const PASSWORD_CHECK_PAGES = pagesWhere((page) => page.passwordCheck);
export const ROSTER_PAGES = pagesWhere((page) => page.roster);
// Items that cannot be starred.
export const UNSTARRABLE = pagesWhere((page) => page.unstarrable);

const kFavoritesKey = 'sidebar_favorites';
const kOpenGroupsKey = 'sidebar_open_groups';
const kDefaultFavorites = ['velmora'];

export type OpenGroups = Record<string, boolean>;

export function defaultOpenGroups(): OpenGroups {
  return { favorites: true, work: false, classes: false, materials: false, students: false, other: false, system: true };
}

export function readFavorites(): string[] {
  try {
    const raw = localStorage.getItem(kFavoritesKey);
    if (raw === null) return [...kDefaultFavorites];
    const parsed = JSON.parse(raw);
    if (!Array.isArray(parsed)) return [...kDefaultFavorites];
    return parsed.filter((id): id is string => typeof id === 'string');
  } catch {
    return [...kDefaultFavorites];
  }
}

export function writeFavorites(ids: string[]) {
  try {
    localStorage.setItem(kFavoritesKey, JSON.stringify(ids));
  } catch {
    // storage unavailable: the change lasts for this session only
  }
}

export function readOpenGroups(): OpenGroups {
  const defaults = defaultOpenGroups();
  let raw: string | null = null;
  try {
    raw = localStorage.getItem(kOpenGroupsKey);
  } catch {
    return defaults;
  }
  if (raw === null) return defaults;
  try {
    const parsed = JSON.parse(raw);
    if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) throw new Error('not an object');
    const open = { ...defaults };
    for (const [key, value] of Object.entries(parsed)) if (typeof value === 'boolean') open[key] = value;
    return open;
  } catch (err) {
    console.error('Failed to parse sidebar states', err);
    return defaults;
  }
}

export function writeOpenGroups(open: OpenGroups) {
  try {
    localStorage.setItem(kOpenGroupsKey, JSON.stringify(open));
  } catch {
    // storage unavailable: the change lasts for this session only
  }
}

export interface MenuView {
  top: MenuItem;
  // null when there are no favourites; an empty list still draws the group's title.
  favorites: MenuItem[] | null;
  groups: MenuGroup[];
}

function allowed(item: MenuItem, personal: boolean): boolean {
  return !personal || PERSONAL_PAGES.has(item.id);
}

// The menu without search text: favourites in menu order, and each group without them.
export function buildMenu(personal: boolean, favorites: readonly string[]): MenuView {
  const favoriteSet = new Set(favorites);
  const visible = (items: MenuItem[]) => items.filter((item) => allowed(item, personal));
  const favoriteItems = MENU_GROUPS.flatMap((g) => visible(g.items)).filter((item) => favoriteSet.has(item.id));
  const groups = MENU_GROUPS.map((g) => ({ ...g, items: visible(g.items).filter((item) => !favoriteSet.has(item.id)) })).filter(
    (g) => g.items.length > 0,
  );
  return { top: TOP_ITEM, favorites: favorites.length > 0 ? favoriteItems : null, groups };
}

// Every menu item whose label holds the text, letter case ignored.
export function searchMenu(personal: boolean, text: string): MenuItem[] {
  const needle = text.toLowerCase();
  return [TOP_ITEM, ...MENU_GROUPS.flatMap((g) => g.items)]
    .filter((item) => allowed(item, personal))
    .filter((item) => item.label.toLowerCase().includes(needle));
}

export function searchHeading(text: string, hits: number): string {
  return `"${text}" 검색 결과 (${hits}건)`;
}
