// The sidebar's menu: its groups, which pages each mode and the offline state allow, and the
// favourites and open groups that the sidebar keeps in local storage.

export interface MenuItem {
  id: string;
  label: string;
  icon: string;
}

export type GroupKey = 'favorites' | 'work' | 'classes' | 'materials' | 'students' | 'other' | 'system';

export interface MenuGroup {
  key: GroupKey;
  title: string;
  items: MenuItem[];
}

export const TOP_ITEM: MenuItem = { id: 'dashboard', label: '통합 검색/문서작성', icon: 'fi fi-rr-search' };

export const FAVORITES_TITLE = '📌 내 즐겨찾기';

export const MENU_GROUPS: readonly MenuGroup[] = [
  {
    key: 'work',
    title: '업무 관련',
    items: [
      { id: 'todo', label: '투두리스트', icon: 'fi fi-rr-checkbox' },
      { id: 'knowledge', label: '업무 규칙/정보', icon: 'fi fi-rr-book-bookmark' },
      { id: 'velmora', label: '전자문서/서명', icon: 'fi fi-rr-edit' },
      { id: 'linker', label: '빠른 링크', icon: 'fi fi-rr-link-alt' },
    ],
  },
  {
    key: 'classes',
    title: '수업 관련',
    items: [
      { id: 'assignment', label: '과제 배포', icon: 'fi fi-rr-book-alt' },
      { id: 'assessment', label: '평가 배포', icon: 'fi fi-rr-test' },
    ],
  },
  {
    key: 'materials',
    title: '문서 도구',
    items: [
      { id: 'hwp-converter', label: 'HWP 문서 변환', icon: 'fi fi-rr-file-edit' },
      { id: 'hwpautofill', label: 'HWP 템플릿 연동 편집기', icon: 'fi fi-rr-file-signature' },
      { id: 'xlsx-converter', label: 'Excel to PDF 변환', icon: 'fi fi-rr-file-excel' },
      { id: 'pptx-converter', label: 'PPT to PDF 변환', icon: 'fi fi-rr-file-powerpoint' },
    ],
  },
  {
    key: 'students',
    title: '학생 관련',
    items: [
      { id: 'studentmgmt', label: '학생관리', icon: 'fi fi-rr-graduation-cap' },
      { id: 'attendance', label: '출결', icon: 'fi fi-rr-alarm-clock' },
      { id: 'counseling', label: '상담 및 관찰 기록', icon: 'fi fi-rr-comments' },
      { id: 'liferecord', label: '생활기록', icon: 'fi fi-rr-notebook' },
      { id: 'curriculum', label: '수행평가', icon: 'fi fi-rr-book' },
      { id: 'performance-plan', label: '수행평가 계획/자동채점', icon: 'fi fi-rr-clip' },
      { id: 'subject-learning', label: '교과학습발달상황', icon: 'fi fi-rr-book-section' },
      { id: 'behavior-opinion', label: '행동특성 및 종합의견', icon: 'fi fi-rr-document-signed' },
    ],
  },
  {
    key: 'other',
    title: '기타',
    // The school server's plug-in pages; without an entry here nothing opens them.
    items: [
      { id: 'schoolevents', label: '학교행사·투표/설문', icon: 'fi fi-rr-vote-yea' },
      { id: 'gatong', label: '가정통신문', icon: 'fi fi-rr-envelope' },
      { id: 'student-alert', label: '학생 알림', icon: 'fi fi-rr-bell' },
      { id: 'classmgmt', label: '반편성', icon: 'fi fi-rr-users-alt' },
      { id: 'pcinfo', label: 'PC 자산 관리', icon: 'fi fi-rr-computer' },
      { id: 'resourcemgmt', label: '시설 예약', icon: 'fi fi-rr-calendar-clock' },
      { id: 'schooladmin', label: '행정 및 인사 관리', icon: 'fi fi-rr-briefcase' },
      { id: 'schoolsupplies', label: '학교준비물관리', icon: 'fi fi-rr-box-open' },
      { id: 'peequipment', label: '체육교구', icon: 'fi fi-rr-basketball' },
    ],
  },
  {
    key: 'system',
    title: '지원',
    items: [
      { id: 'feedback', label: '의견/오류 접수', icon: 'fi fi-rr-comment-exclamation' },
      { id: 'activitylog', label: '활동 기록', icon: 'fi fi-rr-time-past' },
    ],
  },
];

// The document tools work on this PC alone, so they stay in the personal menu and offline too.
const kDocumentTools = ['hwp-converter', 'hwpautofill', 'xlsx-converter', 'pptx-converter'];

export const PERSONAL_PAGES: ReadonlySet<string> = new Set([
  ...kDocumentTools,
  'dashboard', 'knowledge', 'todo', 'linker', 'settings', 'profile', 'feedback', 'studentmgmt', 'counseling',
  'liferecord', 'behavior-opinion', 'curriculum', 'performance-plan', 'subject-learning', 'assignment',
  'assessment', 'schoolevents',
]);

export const OFFLINE_PAGES: ReadonlySet<string> = new Set([
  ...kDocumentTools,
  'dashboard', 'knowledge', 'pcinfo', 'settings', 'profile', 'todo', 'attendance', 'counseling', 'liferecord',
  'behavior-opinion', 'curriculum', 'performance-plan', 'subject-learning', 'linker', 'studentmgmt', 'assignment',
  'assessment', 'schoolevents', 'feedback', 'activitylog',
]);

export const PASSWORD_CHECK_PAGES: ReadonlySet<string> = new Set([
  'studentmgmt', 'attendance', 'counseling', 'liferecord', 'curriculum', 'performance-plan', 'subject-learning',
  'behavior-opinion',
]);

export const ROSTER_PAGES: ReadonlySet<string> = new Set([
  'attendance', 'counseling', 'liferecord', 'behavior-opinion', 'curriculum', 'subject-learning',
]);

// Items that cannot be starred.
export const UNSTARRABLE: ReadonlySet<string> = new Set(['dashboard', 'settings']);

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
