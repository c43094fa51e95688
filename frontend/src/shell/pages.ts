// Every page id the frame knows, with the title its header shows.
export const PAGE_TITLES: Readonly<Record<string, string>> = {
  dashboard: '통합 검색/문서작성',
  announcement: '공문전달',
  todo: '투두리스트',
  attendance: '출결',
  velmora: '전자문서/서명',
  assignment: '과제/평가 배포',
  assessment: '과제/평가 배포',
  studentmgmt: '학생관리',
  counseling: '상담 및 관찰 기록',
  liferecord: '생활기록(행동특성에 반영)',
  curriculum: '수행평가(종합의견에 반영)',
  'performance-plan': '수행평가 계획/자동채점',
  schoolevents: '학교행사·투표/설문',
  linker: 'linker',
  pcinfo: 'pc-info',
  'hwp-converter': 'HWP 문서 변환',
  hwpautofill: 'HWP 템플릿 연동 편집기',
  'xlsx-converter': 'Excel to PDF 변환',
  'pptx-converter': 'PPT to PDF 변환',
  settings: '설정',
  profile: '내 프로필',
  resourcemgmt: '시설 예약',
  schooladmin: '행정 및 인사 관리',
  knowledge: '업무 규칙/정보',
  'behavior-opinion': '행동특성 및 종합의견',
  'subject-learning': '교과학습발달상황(과목세특)',
  schoolsupplies: '학교준비물관리',
  peequipment: '체육교구',
  feedback: '의견/오류 접수',
  activitylog: '활동 기록',
  gatong: 'gatong',
  classmgmt: 'classmgmt',
  'student-alert': 'student-alert',
};

// The supplies page serves two ids, each with its own category and heading.
export const SUPPLIES_PAGES: Readonly<Record<string, { category: string; heading: string }>> = {
  schoolsupplies: { category: 'schoolsupplies', heading: '학교 준비물 관리' },
  peequipment: { category: 'peequipment', heading: '체육 교구 관리' },
};

// Pages that fill the body without padding.
export const FLUSH_PAGES: ReadonlySet<string> = new Set(['dashboard', 'velmora']);

export function pageTitle(pageId: string): string {
  return Object.prototype.hasOwnProperty.call(PAGE_TITLES, pageId) ? PAGE_TITLES[pageId] : pageId;
}
