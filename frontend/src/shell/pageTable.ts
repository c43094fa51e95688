// Every page the frame knows, once: the title its header shows, its place in the sidebar's menu,
// and which pages the personal mode, the offline state and the access checks allow. The menu,
// the titles and the page registry all read their page ids from here.

export type MenuGroupKey = 'work' | 'classes' | 'materials' | 'students' | 'other' | 'system';

export interface PageEntry {
  title: string;
  // Absent: reached from other pages only. `top` is the item above the groups.
  menu?: { group: MenuGroupKey | 'top'; label: string; icon: string };
  personal?: boolean; // offered in the personal mode
  offline?: boolean; // opens while the server cannot be reached
  passwordCheck?: boolean; // asks for the password again once the access check is due
  roster?: boolean; // needs the class roster
  flush?: boolean; // fills the body without padding
  unstarrable?: boolean; // cannot be made a favourite
}

// The document tools work on this PC alone, so they stay in the personal menu and offline too.
const kDocumentTool = { personal: true, offline: true } as const;
// The class records: kept on this PC, behind the password check.
const kClassRecord = { personal: true, offline: true, passwordCheck: true } as const;

// In menu order: the groups list their items in the order they stand here.
export const PAGE_TABLE = {
  dashboard: {
    title: '통합 검색/문서작성',
    menu: { group: 'top', label: '통합 검색/문서작성', icon: 'fi fi-rr-search' },
    personal: true,
    offline: true,
    flush: true,
    unstarrable: true,
  },
  todo: { title: '투두리스트', menu: { group: 'work', label: '투두리스트', icon: 'fi fi-rr-checkbox' }, personal: true, offline: true },
  knowledge: {
    title: '업무 규칙/정보',
    menu: { group: 'work', label: '업무 규칙/정보', icon: 'fi fi-rr-book-bookmark' },
    personal: true,
    offline: true,
  },
  velmora: { title: '전자문서/서명', menu: { group: 'work', label: '전자문서/서명', icon: 'fi fi-rr-edit' }, flush: true },
  linker: { title: 'linker', menu: { group: 'work', label: '빠른 링크', icon: 'fi fi-rr-link-alt' }, personal: true, offline: true },
  assignment: {
    title: '과제/평가 배포',
    menu: { group: 'classes', label: '과제 배포', icon: 'fi fi-rr-book-alt' },
    personal: true,
    offline: true,
  },
  assessment: {
    title: '과제/평가 배포',
    menu: { group: 'classes', label: '평가 배포', icon: 'fi fi-rr-test' },
    personal: true,
    offline: true,
  },
  'hwp-converter': {
    title: 'HWP 문서 변환',
    menu: { group: 'materials', label: 'HWP 문서 변환', icon: 'fi fi-rr-file-edit' },
    ...kDocumentTool,
  },
  hwpautofill: {
    title: 'HWP 템플릿 연동 편집기',
    menu: { group: 'materials', label: 'HWP 템플릿 연동 편집기', icon: 'fi fi-rr-file-signature' },
    ...kDocumentTool,
  },
  'xlsx-converter': {
    title: 'Excel to PDF 변환',
    menu: { group: 'materials', label: 'Excel to PDF 변환', icon: 'fi fi-rr-file-excel' },
    ...kDocumentTool,
  },
  'pptx-converter': {
    title: 'PPT to PDF 변환',
    menu: { group: 'materials', label: 'PPT to PDF 변환', icon: 'fi fi-rr-file-powerpoint' },
    ...kDocumentTool,
  },
  studentmgmt: {
    title: '학생관리',
    menu: { group: 'students', label: '학생관리', icon: 'fi fi-rr-graduation-cap' },
    ...kClassRecord,
  },
  attendance: {
    title: '출결',
    menu: { group: 'students', label: '출결', icon: 'fi fi-rr-alarm-clock' },
    offline: true,
    passwordCheck: true,
    roster: true,
  },
  counseling: {
    title: '상담 및 관찰 기록',
    menu: { group: 'students', label: '상담 및 관찰 기록', icon: 'fi fi-rr-comments' },
    ...kClassRecord,
    roster: true,
  },
  liferecord: {
    title: '생활기록(행동특성에 반영)',
    menu: { group: 'students', label: '생활기록', icon: 'fi fi-rr-notebook' },
    ...kClassRecord,
    roster: true,
  },
  curriculum: {
    title: '수행평가(종합의견에 반영)',
    menu: { group: 'students', label: '수행평가', icon: 'fi fi-rr-book' },
    ...kClassRecord,
    roster: true,
  },
  'performance-plan': {
    title: '수행평가 계획/자동채점',
    menu: { group: 'students', label: '수행평가 계획/자동채점', icon: 'fi fi-rr-clip' },
    ...kClassRecord,
  },
  'subject-learning': {
    title: '교과학습발달상황(과목세특)',
    menu: { group: 'students', label: '교과학습발달상황', icon: 'fi fi-rr-book-section' },
    ...kClassRecord,
    roster: true,
  },
  'behavior-opinion': {
    title: '행동특성 및 종합의견',
    menu: { group: 'students', label: '행동특성 및 종합의견', icon: 'fi fi-rr-document-signed' },
    ...kClassRecord,
    roster: true,
  },
  // The school server's plug-in pages; without an entry here nothing opens them.
  schoolevents: {
    title: '학교행사·투표/설문',
    menu: { group: 'other', label: '학교행사·투표/설문', icon: 'fi fi-rr-vote-yea' },
    personal: true,
    offline: true,
  },
  gatong: { title: 'gatong', menu: { group: 'other', label: '가정통신문', icon: 'fi fi-rr-envelope' } },
  'student-alert': { title: 'student-alert', menu: { group: 'other', label: '학생 알림', icon: 'fi fi-rr-bell' } },
  classmgmt: { title: 'classmgmt', menu: { group: 'other', label: '반편성', icon: 'fi fi-rr-users-alt' } },
  pcinfo: { title: 'pc-info', menu: { group: 'other', label: 'PC 자산 관리', icon: 'fi fi-rr-computer' }, offline: true },
  resourcemgmt: { title: '시설 예약', menu: { group: 'other', label: '시설 예약', icon: 'fi fi-rr-calendar-clock' } },
  schooladmin: { title: '행정 및 인사 관리', menu: { group: 'other', label: '행정 및 인사 관리', icon: 'fi fi-rr-briefcase' } },
  schoolsupplies: { title: '학교준비물관리', menu: { group: 'other', label: '학교준비물관리', icon: 'fi fi-rr-box-open' } },
  peequipment: { title: '체육교구', menu: { group: 'other', label: '체육교구', icon: 'fi fi-rr-basketball' } },
  feedback: {
    title: '의견/오류 접수',
    menu: { group: 'system', label: '의견/오류 접수', icon: 'fi fi-rr-comment-exclamation' },
    personal: true,
    offline: true,
  },
  activitylog: { title: '활동 기록', menu: { group: 'system', label: '활동 기록', icon: 'fi fi-rr-time-past' }, offline: true },
  settings: { title: '설정', personal: true, offline: true, unstarrable: true },
  profile: { title: '내 프로필', personal: true, offline: true },
  announcement: { title: '공문전달' },
} as const satisfies Record<string, PageEntry>;

export type PageId = keyof typeof PAGE_TABLE;

const kEntries: ReadonlyArray<[string, PageEntry]> = Object.entries(PAGE_TABLE);

// The ids of the pages whose entry passes the test, in table order.
export function pagesWhere(test: (entry: PageEntry) => boolean | undefined): ReadonlySet<string> {
  return new Set(kEntries.filter(([, entry]) => test(entry)).map(([id]) => id));
}

// The menu items of a group (or the top item), in table order.
export function menuItemsOf(group: MenuGroupKey | 'top'): { id: string; label: string; icon: string }[] {
  return kEntries.flatMap(([id, entry]) =>
    entry.menu && entry.menu.group === group ? [{ id, label: entry.menu.label, icon: entry.menu.icon }] : [],
  );
}

export function pageEntry(pageId: string): PageEntry | undefined {
  return Object.prototype.hasOwnProperty.call(PAGE_TABLE, pageId) ? (PAGE_TABLE as Record<string, PageEntry>)[pageId] : undefined;
}
