import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { buildMenu, readFavorites, readOpenGroups, searchMenu } from './menu';
import { Sidebar } from './Sidebar';
import type { UserRecord } from '../ui/user';

const schoolUser: UserRecord = { name: '김교사', school: '케스트로완초', role: 'derezor', mode: 'school', isOffline: false };
const personalUser: UserRecord = { name: '이선생', role: 'derezor', mode: 'personal', isOffline: false };

function ids(items: { id: string }[]) {
  return items.map((i) => i.id);
}

beforeEach(() => localStorage.clear());
afterEach(cleanup);

describe('menu filtering', () => {
  it.each([
    {
      personal: false,
      groups: {
        work: ['todo', 'knowledge', 'linker'],
        classes: ['assignment', 'assessment'],
        materials: ['hwp-converter', 'hwpautofill', 'xlsx-converter', 'pptx-converter'],
        students: ['studentmgmt', 'attendance', 'counseling', 'liferecord', 'curriculum', 'performance-plan', 'subject-learning', 'behavior-opinion'],
        other: ['schoolevents', 'gatong', 'student-alert', 'classmgmt', 'pcinfo', 'resourcemgmt', 'schooladmin', 'schoolsupplies', 'peequipment'],
        system: ['feedback', 'activitylog'],
      },
      favorites: ['velmora'],
    },
    {
      personal: true,
      groups: {
        work: ['todo', 'knowledge', 'linker'],
        classes: ['assignment', 'assessment'],
        materials: ['hwp-converter', 'hwpautofill', 'xlsx-converter', 'pptx-converter'],
        students: ['studentmgmt', 'counseling', 'liferecord', 'curriculum', 'performance-plan', 'subject-learning', 'behavior-opinion'],
        other: ['schoolevents'],
        system: ['feedback'],
      },
      favorites: [],
    },
  ])('personal=$personal shows its groups, favourites apart, and never draws an empty group', ({ personal, groups, favorites }) => {
    const menu = buildMenu(personal, ['velmora']);
    expect(menu.top.id).toBe('dashboard');
    expect(menu.favorites && ids(menu.favorites)).toEqual(favorites);
    expect(Object.fromEntries(menu.groups.map((g) => [g.key, ids(g.items)]))).toEqual(groups);
  });

  it.each([
    [false, '평가', ['curriculum', 'performance-plan', 'assessment']],
    [false, '전자', ['velmora']],
    [true, '전자', []],
    [true, '출결', []],
    [true, '기록', ['counseling', 'liferecord']],
    [false, '기록', ['counseling', 'liferecord', 'activitylog']],
    [false, 'LINK', []],
    [false, '통합', ['dashboard']],
  ])('personal=%s search %s finds %j', (personal, text, expected) => {
    expect(ids(searchMenu(personal, text)).sort()).toEqual([...expected].sort());
  });

  it('reads broken stored states as their defaults', () => {
    localStorage.setItem('sidebar_favorites', '{not json');
    localStorage.setItem('sidebar_open_groups', '[1,2');
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(readFavorites()).toEqual(['velmora']);
    expect(readOpenGroups()).toMatchObject({ favorites: true, work: false, students: false, system: true });
    expect(log).toHaveBeenCalledWith('Failed to parse sidebar states', expect.anything());
    log.mockRestore();
    localStorage.setItem('sidebar_favorites', '[]');
    expect(readFavorites()).toEqual([]);
  });
});

function renderSidebar(user: UserRecord, extra: Partial<Parameters<typeof Sidebar>[0]> = {}) {
  const navigate = vi.fn();
  const onLogout = vi.fn();
  render(
    <Sidebar user={user} currentPage="dashboard" badges={{}} version="v1.0.14" navigate={navigate} onLogout={onLogout} {...extra} />,
  );
  return { navigate, onLogout };
}

function group(key: string) {
  return document.querySelector(`[data-group="${key}"]`) as HTMLElement | null;
}

describe('sidebar', () => {
  it('stars every class item away and back, storing favourites and open groups at once', () => {
    renderSidebar(schoolUser);
    fireEvent.click(screen.getByRole('button', { name: /수업 관련/ }));
    expect(JSON.parse(localStorage.getItem('sidebar_open_groups')!)).toMatchObject({ classes: true });
    const classes = group('classes')!;
    for (const star of within(classes).getAllByRole('button', { name: '즐겨찾기 추가' })) fireEvent.click(star);
    expect(group('classes')).toBeNull();
    expect(JSON.parse(localStorage.getItem('sidebar_favorites')!)).toEqual(['velmora', 'assignment', 'assessment']);
    const favorites = group('favorites')!;
    within(favorites).getByText('📌 내 즐겨찾기');
    expect(within(favorites).getAllByText(/배포/).map((e) => e.textContent)).toEqual(['과제 배포', '평가 배포']);

    for (const star of within(favorites).getAllByRole('button', { name: '즐겨찾기 해제' })) fireEvent.click(star);
    expect(JSON.parse(localStorage.getItem('sidebar_favorites')!)).toEqual([]);
    expect(group('favorites')).toBeNull();
    within(group('classes')!).getByText('평가 배포');
    expect(within(group('work')!).queryByText('전자문서/서명')).toBeNull(); // work is still closed
  });

  it('a star does not open the page', () => {
    const { navigate } = renderSidebar(schoolUser);
    fireEvent.click(within(group('favorites')!).getByRole('button', { name: '즐겨찾기 해제' }));
    expect(navigate).not.toHaveBeenCalled();
  });

  it('in personal mode the default favourite leaves an empty favourites group and hides school pages', () => {
    renderSidebar(personalUser);
    const favorites = group('favorites')!;
    within(favorites).getByText('📌 내 즐겨찾기');
    expect(favorites.querySelectorAll('.sidebar-item')).toHaveLength(0);
    fireEvent.click(screen.getByRole('button', { name: /학생 관련/ }));
    fireEvent.click(screen.getByRole('button', { name: /업무 관련/ }));
    expect(screen.queryByText('전자문서/서명')).toBeNull();
    expect(screen.queryByText('출결')).toBeNull();
    expect(screen.queryByText('활동 기록')).toBeNull();
    screen.getByText('개인용');
    fireEvent.change(screen.getByPlaceholderText('메뉴 빠른 검색...'), { target: { value: '서명' } });
    screen.getByText('"서명" 검색 결과 (0건)');
  });

  it('makes each item a button of its own with the star beside it, not inside it', () => {
    const { navigate } = renderSidebar(schoolUser);
    const item = screen.getByRole('button', { name: '의견/오류 접수' });
    expect(item.getAttribute('data-page')).toBe('feedback');
    expect(within(item).queryByRole('button')).toBeNull();
    const star = within(item.parentElement!).getByRole('button', { name: '즐겨찾기 추가' });
    fireEvent.click(star);
    expect(navigate).not.toHaveBeenCalled();
    expect(JSON.parse(localStorage.getItem('sidebar_favorites')!)).toContain('feedback');
    fireEvent.click(screen.getByRole('button', { name: '의견/오류 접수' })); // now among the favourites
    expect(navigate).toHaveBeenCalledWith('feedback');
  });

  it('carries the whole user line as its tooltip, so a cut line still names the role', () => {
    renderSidebar({ ...schoolUser, school: '서울한빛초등학교', department: '3학년부' });
    const line = document.querySelector('.sidebar-user-role')!;
    expect(line.getAttribute('title')).toBe('서울한빛초등학교 · 3학년부 · 교사');
  });

  it('offers the document tools under "문서 도구" and the quick links under "업무 관련"', () => {
    const { navigate } = renderSidebar(personalUser);
    fireEvent.click(screen.getByRole('button', { name: '문서 도구' }));
    for (const label of ['HWP 문서 변환', 'HWP 템플릿 연동 편집기', 'Excel to PDF 변환', 'PPT to PDF 변환']) {
      fireEvent.click(within(group('materials')!).getByRole('button', { name: label }));
    }
    fireEvent.click(screen.getByRole('button', { name: '업무 관련' }));
    fireEvent.click(within(group('work')!).getByRole('button', { name: '빠른 링크' }));
    expect(navigate.mock.calls.map((c) => c[0])).toEqual(['hwp-converter', 'hwpautofill', 'xlsx-converter', 'pptx-converter', 'linker']);
  });

  it('an offline school user sees unavailable items disabled with "사용불가"', () => {
    const { navigate } = renderSidebar({ ...schoolUser, isOffline: true }, { badges: { velmora: 3 } });
    const velmora = document.querySelector('[data-page="velmora"]') as HTMLElement;
    expect(velmora.getAttribute('aria-disabled')).toBe('true');
    within(velmora).getByText('사용불가');
    expect(within(velmora).queryByText('3')).toBeNull();
    expect(within(velmora).queryByRole('button')).toBeNull();
    fireEvent.click(velmora);
    expect(navigate).not.toHaveBeenCalled();
    fireEvent.click(screen.getByText('활동 기록')); // "지원" is open by default
    expect(navigate).toHaveBeenCalledWith('activitylog');
  });

  it('an online user sees the count badge and opens pages through the navigation', () => {
    const { navigate, onLogout } = renderSidebar(schoolUser, { badges: { velmora: 2 } });
    const velmora = document.querySelector('[data-page="velmora"]') as HTMLElement;
    within(velmora).getByText('2');
    expect(within(velmora).queryByText('사용불가')).toBeNull();
    fireEvent.click(velmora);
    fireEvent.click(screen.getByRole('button', { name: '설정' }));
    fireEvent.click(screen.getByText('김교사'));
    expect(navigate.mock.calls.map((c) => c[0])).toEqual(['velmora', 'settings', 'profile']);
    fireEvent.click(screen.getByRole('button', { name: '로그아웃' }));
    expect(onLogout).toHaveBeenCalledOnce();
    screen.getByText('케스트로완초 · 교사');
  });

  it.each([
    ['derezor', '케스트로완초 · 교사'],
    ['admin', '케스트로완초 · 관리자'],
    ['parent', '케스트로완초 · 학부모'],
    ['student', '케스트로완초 · 학생'],
    ['librarian', '케스트로완초 · librarian'],
    ['constructor', '케스트로완초 · constructor'],
    ['', '케스트로완초 · '],
  ])('the role line names the server role %j', (role, line) => {
    renderSidebar({ ...schoolUser, role });
    expect(document.querySelector('.sidebar-user-role')!.textContent).toBe(line);
  });

  it('searches labels ignoring case and clears with ✕', () => {
    renderSidebar(schoolUser);
    const input = screen.getByPlaceholderText('메뉴 빠른 검색...');
    fireEvent.change(input, { target: { value: '평가' } });
    screen.getByText('"평가" 검색 결과 (3건)');
    screen.getByText('수행평가 계획/자동채점');
    fireEvent.click(screen.getByRole('button', { name: '검색어 지우기' }));
    expect(screen.queryByText(/검색 결과/)).toBeNull();
  });

  it('starts as the icon rail in a narrow window, opens by hand, and follows the window across the width', () => {
    const listeners: Array<(e: { matches: boolean }) => void> = [];
    vi.stubGlobal('matchMedia', (query: string) => ({
      matches: query.includes('max-width'),
      addEventListener: (_: string, l: (e: { matches: boolean }) => void) => listeners.push(l),
      removeEventListener: () => {},
    }));
    try {
      renderSidebar(schoolUser);
      screen.getByRole('button', { name: '사이드바 펼치기' });
      fireEvent.click(screen.getByRole('button', { name: '사이드바 펼치기' }));
      screen.getByPlaceholderText('메뉴 빠른 검색...');
      act(() => listeners.forEach((l) => l({ matches: true })));
      screen.getByRole('button', { name: '사이드바 펼치기' });
      act(() => listeners.forEach((l) => l({ matches: false })));
      screen.getByRole('button', { name: '사이드바 접기' });
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it('collapses to icons with tooltips and expands from the user card', () => {
    renderSidebar({ ...schoolUser, department: '1학년부' });
    screen.getByText('케스트로완초 · 1학년부 · 교사');
    fireEvent.click(screen.getByRole('button', { name: '사이드바 접기' }));
    expect(screen.queryByPlaceholderText('메뉴 빠른 검색...')).toBeNull();
    expect(document.querySelector('[data-page="attendance"]')!.getAttribute('title')).toBe('출결');
    expect(screen.queryByText('📌 내 즐겨찾기')).toBeNull();
    expect(document.querySelector('[data-page="velmora"]')).not.toBeNull();
    fireEvent.click(screen.getByTitle('프로필 보기'));
    screen.getByRole('button', { name: '사이드바 접기' });
  });

  it('keeps count and "사용불가" badges visible when collapsed', () => {
    // The frame's own style sheet decides what a collapsed item shows.
    const sheet = document.createElement('style');
    sheet.textContent = readFileSync(join(dirname(fileURLToPath(import.meta.url)), 'styles.css'), 'utf8').replace(/^@import[^;]*;/m, '');
    document.head.appendChild(sheet);
    try {
      for (const [user, text] of [
        [schoolUser, '4'],
        [{ ...schoolUser, isOffline: true }, '사용불가'],
      ] as const) {
        renderSidebar(user, { badges: { velmora: 4 } });
        fireEvent.click(screen.getByRole('button', { name: '사이드바 접기' }));
        const badge = within(document.querySelector('[data-page="velmora"]') as HTMLElement).getByText(text);
        expect(getComputedStyle(badge).display).not.toBe('none');
        cleanup();
      }
    } finally {
      sheet.remove();
    }
  });
});
