import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterAll, afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as fake from '../testing/fakeBridge';

vi.mock('../bridge', () => import('../testing/fakeBridge'));

// The personal screens are stand-ins; these fakes sign in the way the real screens hand over.
vi.mock('../session/PersonalLoginScreen', async () => {
  const { createElement } = await import('react');
  return {
    PersonalLoginScreen: (p: any) =>
      createElement(
        'div',
        null,
        createElement('h2', null, 'fake personal login'),
        createElement('button', { onClick: () => p.onAuthenticated({ name: '이선생', grade: 3, class_num: 2 }) }, 'fake sign-in'),
        createElement('button', { onClick: () => p.onResetProfile() }, 'fake reset'),
      ),
  };
});
vi.mock('../session/PersonalSignupScreen', async () => {
  const { createElement } = await import('react');
  return { PersonalSignupScreen: () => createElement('h2', null, 'fake personal signup') };
});

import { PAGE_COMPONENTS } from './pageRegistry';
import { Root } from './Root';

const { backend, called } = fake;

const SCHOOL_SCREEN = '플러그인 기반 학교 서비스 플랫폼';
const MODE_CHOICE = '어떻게 사용하실지 선택해 주세요. 언제든 설정에서 변경할 수 있습니다.';

function emit(name: string, payload?: unknown) {
  act(() => {
    for (const cb of fake.handlers.get(name) ?? []) cb(payload);
  });
}

const baseOps = {
  GetResolvedEndpoints: { sync: 'https://sync.example.test', admin: '', update: '', student_web: '' },
  SetAPIBase: undefined,
  GetLockTimeout: 20,
  GetAppVersion: 'v1.0.14',
  GetToken: '',
  ClearAllLocalData: undefined,
  Logout: undefined,
  PersonalLogout: undefined,
  SaveRememberedPassword: undefined,
  SetAppMode: undefined,
  ClearAppMode: undefined,
  CancelAIGenerate: undefined,
  GetLocalStudents: '[]',
};

const loginOk = {
  success: true,
  user_id: 7,
  user_name: '김교사',
  user_role: 'derezor',
  school_name: '케스트로완초',
  grade: 0,
  class_num: 0,
  is_offline: false,
};

async function signInAtSchool(result: object = loginOk) {
  backend({ Login: result });
  fireEvent.change(await screen.findByLabelText('이메일 또는 전화번호'), { target: { value: 'kim@school.test' } });
  fireEvent.change(screen.getByLabelText('비밀번호'), { target: { value: 'pw123456' } });
  fireEvent.click(screen.getByRole('button', { name: '로그인' }));
  await screen.findByText('안녕하세요, 김교사');
}

const registeredPages = { ...PAGE_COMPONENTS };

beforeEach(() => {
  fake.clearApp();
  for (const key of Object.keys(PAGE_COMPONENTS)) delete PAGE_COMPONENTS[key];
  Object.assign(PAGE_COMPONENTS, registeredPages);
  fake.handlers.clear();
  fake.calls.length = 0;
  localStorage.clear();
  window.isAIGenerating = false;
  vi.stubGlobal('fetch', vi.fn(async () => new Response('[]', { status: 200 })));
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

// A dismissed toast leaves the list 200 ms later on a timer of its own; it must not fire after
// the test window is gone.
afterAll(() => new Promise((resolve) => setTimeout(resolve, 300)));

describe('first load', () => {
  it.each([
    { label: 'a new machine shows the mode choice', stored: null, settings: '', creds: false, shows: MODE_CHOICE, after: null },
    { label: 'an unknown stored value counts as none', stored: 'teacher', settings: '', creds: false, shows: MODE_CHOICE, after: 'teacher' },
    { label: 'the settings table wins over local storage', stored: 'school', settings: 'personal', creds: true, shows: 'fake personal login', after: 'personal' },
    { label: 'personal without credentials opens the sign-up', stored: null, settings: 'personal', creds: false, shows: 'fake personal signup', after: 'personal' },
    { label: 'an empty settings table leaves local storage in force', stored: 'school', settings: '', creds: false, shows: SCHOOL_SCREEN, after: 'school' },
    { label: 'a failing GetAppMode leaves local storage in force', stored: 'school', settings: new Error('secure DB not initialized'), creds: false, shows: SCHOOL_SCREEN, after: 'school' },
    { label: 'a failing credentials check opens the sign-up', stored: 'personal', settings: 'personal', creds: new Error('x'), shows: 'fake personal signup', after: 'personal' },
  ])('$label', async ({ stored, settings, creds, shows, after }) => {
    if (stored) localStorage.setItem('appMode', stored);
    backend({ ...baseOps, GetAppMode: settings, HasPersonalCredentials: creds });
    render(<Root />);
    await screen.findByText(shows);
    expect(localStorage.getItem('appMode')).toBe(after);
    expect(fake.calls[0][0]).toBe('GetResolvedEndpoints');
  });

  it('waits for an absent mode operation as a failure', async () => {
    localStorage.setItem('appMode', 'school');
    backend({ GetResolvedEndpoints: new Error('locked') });
    render(<Root />);
    await screen.findByText(SCHOOL_SCREEN);
  });
});

describe('mode choice', () => {
  it('stores the choice; "로그인" opens the personal sign-in without credentials', async () => {
    backend({ ...baseOps, GetAppMode: '', HasPersonalCredentials: false });
    render(<Root />);
    const personal = await screen.findByRole('region', { name: '개인용' });
    fireEvent.click(within(personal).getByRole('button', { name: '로그인' }));
    await screen.findByText('fake personal login');
    expect(called('SetAppMode')).toEqual([['personal']]);
    expect(called('SetAPIBase')).toEqual([['https://sync.example.test']]);
    expect(localStorage.getItem('appMode')).toBe('personal');
  });

  it('"학교용으로 시작" opens the school sign-in without touching the base', async () => {
    backend({ ...baseOps, GetAppMode: '' });
    render(<Root />);
    fireEvent.click(await screen.findByRole('button', { name: '학교용으로 시작' }));
    await screen.findByText(SCHOOL_SCREEN);
    expect(called('SetAppMode')).toEqual([['school']]);
    // only the school sign-in screen's own address, never the sync server
    expect(called('SetAPIBase')).toEqual([['http://localhost:5200']]);
    expect(localStorage.getItem('appMode')).toBe('school');
  });

  it('shows one choice in progress and lets both be chosen again after a failure', async () => {
    let fail!: (text: string) => void;
    backend({ ...baseOps, GetAppMode: '' });
    fake.App.SetAppMode = () => new Promise((_, reject) => (fail = reject));
    render(<Root />);
    fireEvent.click(await screen.findByRole('button', { name: '학교용으로 시작' }));
    const school = screen.getByRole('region', { name: '학교용' });
    const personal = screen.getByRole('region', { name: '개인용' });
    within(school).getByText('준비 중...');
    expect(personal.getAttribute('aria-disabled')).toBe('true');
    expect((within(personal).getByRole('button', { name: '회원 가입' }) as HTMLButtonElement).disabled).toBe(true);

    await act(async () => fail('secure DB not initialized'));
    await screen.findByText('secure DB not initialized');
    expect(personal.getAttribute('aria-disabled')).toBeNull();
    expect((within(school).getByRole('button', { name: '학교용으로 시작' }) as HTMLButtonElement).disabled).toBe(false);
    expect(localStorage.getItem('appMode')).toBeNull();

    fake.App.SetAppMode = () => Promise.reject('');
    fireEvent.click(within(personal).getByRole('button', { name: '회원 가입' }));
    await screen.findByText('모드 저장 중 오류가 발생했습니다.');
  });
});

describe('signed in', () => {
  it('logs out in order, keeps only the mode and shows the sign-in of the same mode', async () => {
    localStorage.setItem('appMode', 'school');
    backend({ ...baseOps, GetAppMode: 'school', ClearAllLocalData: new Error('locked') });
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    render(<Root />);
    await signInAtSchool();
    for (const key of ['serverIP', 'token', 'refreshToken', 'rememberMe', 'autoLogin', 'sidebar_favorites', 'seenAnnouncementIds']) {
      localStorage.setItem(key, 'x');
    }
    fake.calls.length = 0;
    fireEvent.click(screen.getByRole('button', { name: '로그아웃' }));
    await screen.findByText(SCHOOL_SCREEN);
    expect(fake.calls.map(([n, a]) => [n, ...a])).toEqual([
      ['ClearAllLocalData'],
      ['Logout'],
      ['SaveRememberedPassword', 'school', ''],
      ['SaveRememberedPassword', 'personal', ''],
      // the school sign-in screen, shown again, points the back end at the loopback default
      ['SetAPIBase', 'http://localhost:5200'],
    ]);
    expect({ ...localStorage }).toEqual({ appMode: 'school' });
    expect(log).toHaveBeenCalledWith('Failed to clear local SQLite data:', 'locked');
  });

  it('logs a personal user out with PersonalLogout and shows the personal sign-in', async () => {
    localStorage.setItem('appMode', 'personal');
    backend({ ...baseOps, GetAppMode: 'personal', HasPersonalCredentials: true, PersonalLogout: new Error('x'), GetPersonalSession: {} });
    render(<Root />);
    fireEvent.click(await screen.findByText('fake sign-in'));
    await screen.findByText('안녕하세요, 이선생');
    fake.calls.length = 0;
    fireEvent.click(screen.getByRole('button', { name: '로그아웃' }));
    await screen.findByText('fake personal login');
    expect(fake.calls.map(([n]) => n)).toEqual(['ClearAllLocalData', 'PersonalLogout', 'SaveRememberedPassword', 'SaveRememberedPassword']);
    expect(localStorage.getItem('appMode')).toBe('personal');
  });

  it('logging out forgets the page the address names, so the next sign-in starts on the dashboard', async () => {
    localStorage.setItem('appMode', 'personal');
    backend({ ...baseOps, GetAppMode: 'personal', HasPersonalCredentials: true, GetPersonalSession: {} });
    render(<Root />);
    fireEvent.click(await screen.findByText('fake sign-in'));
    await screen.findByText('안녕하세요, 이선생');
    window.location.hash = '#hwp-converter';
    await waitFor(() => expect(screen.queryByText('안녕하세요, 이선생')).toBeNull());
    fireEvent.click(screen.getByRole('button', { name: '로그아웃' }));
    fireEvent.click(await screen.findByText('fake sign-in'));
    await screen.findByText('안녕하세요, 이선생');
    expect(window.location.hash).toBe('');
  });

  it('the personal account reset removes the profile and every remembered sign-in, keeps the local records, and opens the sign-up', async () => {
    localStorage.setItem('appMode', 'personal');
    localStorage.setItem('personalAutoLogin', 'true');
    localStorage.setItem('personalPassword', 'older-pw');
    backend({
      ...baseOps,
      GetAppMode: 'personal',
      HasPersonalCredentials: true,
      ClearPersonalProfile: undefined,
      ClearAllLocalData: undefined,
      SaveRememberedPassword: undefined,
    });
    render(<Root />);
    fireEvent.click(await screen.findByText('fake reset'));
    await screen.findByText('fake personal signup');
    expect(called('ClearPersonalProfile')).toEqual([[]]);
    expect(called('ClearAllLocalData')).toEqual([]);
    // The next teacher on this PC is never signed in as the earlier one.
    expect(called('SaveRememberedPassword')).toEqual([['school', ''], ['personal', '']]);
    expect(localStorage.getItem('personalAutoLogin')).toBeNull();
    expect(localStorage.getItem('personalPassword')).toBeNull();
    expect(localStorage.getItem('appMode')).toBe('personal');
  });

  it('switches mode without a wipe, and a failed switch changes nothing', async () => {
    localStorage.setItem('appMode', 'personal');
    backend({ ...baseOps, GetAppMode: 'personal', HasPersonalCredentials: true, GetPersonalSession: {} });
    PAGE_COMPONENTS.dashboard = (ctx) => (
      <div>
        <button onClick={() => void ctx.onSwitchMode('school')}>to school</button>
        <button onClick={() => void ctx.onSwitchMode('personal')}>to personal</button>
      </div>
    );
    render(<Root />);
    fireEvent.click(await screen.findByText('fake sign-in'));
    await screen.findByText('안녕하세요, 이선생');
    localStorage.setItem('sidebar_favorites', '["todo"]');
    fake.calls.length = 0;

    fireEvent.click(screen.getByText('to personal'));
    fake.App.SetAppMode = async () => Promise.reject('secure DB not initialized');
    fireEvent.click(screen.getByText('to school'));
    await act(async () => {});
    screen.getByText('안녕하세요, 이선생');
    expect(localStorage.getItem('appMode')).toBe('personal');

    backend({ SetAppMode: undefined });
    fireEvent.click(screen.getByText('to school'));
    await screen.findByText(SCHOOL_SCREEN);
    expect(fake.calls.map(([n, a]) => [n, ...a])).toEqual([
      ['SetAppMode', 'school'],
      ['SetAPIBase', 'http://localhost:5200'],
    ]);
    expect(localStorage.getItem('appMode')).toBe('school');
    expect(localStorage.getItem('sidebar_favorites')).toBe('["todo"]');
  });

  it('switching to personal points the base at the sync server and offers the sign-up without credentials', async () => {
    localStorage.setItem('appMode', 'school');
    backend({ ...baseOps, GetAppMode: 'school', HasPersonalCredentials: false });
    PAGE_COMPONENTS.dashboard = (ctx) => <button onClick={() => void ctx.onSwitchMode('personal')}>to personal</button>;
    render(<Root />);
    await signInAtSchool();
    fireEvent.click(screen.getByText('to personal'));
    await screen.findByText('fake personal signup');
    expect(called('SetAppMode')).toEqual([['personal']]);
    expect(called('SetAPIBase')).toEqual([['http://localhost:5200'], ['https://sync.example.test']]);
    expect(called('ClearAllLocalData')).toEqual([]);
  });

  it('goes back to the mode choice from the settings page', async () => {
    localStorage.setItem('appMode', 'school');
    backend({ ...baseOps, GetAppMode: 'school', ClearAppMode: new Error('x') });
    PAGE_COMPONENTS.dashboard = (ctx) => <button onClick={ctx.onBackToModeChoice}>back</button>;
    render(<Root />);
    await signInAtSchool();
    fireEvent.click(screen.getByText('back'));
    await screen.findByText(MODE_CHOICE);
    expect(localStorage.getItem('appMode')).toBeNull();
  });

  it('announces an online school sign-in and marks an offline one', async () => {
    localStorage.setItem('appMode', 'school');
    backend({ ...baseOps, GetAppMode: 'school' });
    const online = vi.fn();
    window.addEventListener('server-online', online);
    render(<Root />);
    await signInAtSchool({ ...loginOk, is_offline: true });
    expect(online).not.toHaveBeenCalled();
    const velmora = document.querySelector('[data-page="velmora"]')!;
    within(velmora as HTMLElement).getByText('사용불가');
    window.removeEventListener('server-online', online);
  });

  it('opens the quota dialog on the back-end event and confirms the switch to local models', async () => {
    localStorage.setItem('appMode', 'school');
    backend({ ...baseOps, GetAppMode: 'school' });
    render(<Root />);
    await signInAtSchool();
    emit('ai:quota_exceeded', 'QUOTA_EXCEEDED');
    fireEvent.click(await screen.findByRole('button', { name: /로컬 AI\(Ollama\)로 계속 진행/ }));
    await screen.findByText(/로컬 AI 사용 모드로 전환되었습니다/);
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('layout', () => {
  async function schoolLayout(ops: Record<string, fake.Answer> = {}) {
    localStorage.setItem('appMode', 'school');
    backend({ ...baseOps, GetAppMode: 'school', ...ops });
    render(<Root />);
    await signInAtSchool();
  }

  it('asks for the password before a student page, right after sign-in', async () => {
    await schoolLayout({ GetLocalStudents: '[]' });
    fireEvent.click(screen.getByRole('button', { name: /학생 관련/ }));
    fireEvent.click(screen.getByText('출결'));
    await screen.findByText('학생정보 접근 확인');
    expect(called('GetLocalStudents')).toEqual([]);
  });

  it('stops a streaming answer only after consent', async () => {
    await schoolLayout();
    fireEvent.click(screen.getByRole('button', { name: /업무 관련/ }));
    window.isAIGenerating = true;
    const confirm = vi.spyOn(window, 'confirm').mockReturnValueOnce(false).mockReturnValueOnce(true);
    fireEvent.click(screen.getByText('투두리스트'));
    await act(async () => {});
    screen.getByText('안녕하세요, 김교사');
    expect(called('CancelAIGenerate')).toEqual([]);
    fireEvent.click(screen.getByText('투두리스트'));
    await screen.findByRole('heading', { level: 1, name: '투두리스트' });
    expect(called('CancelAIGenerate')).toEqual([[]]);
    expect(window.isAIGenerating).toBe(false);
    expect(confirm).toHaveBeenCalledTimes(2);
  });

  it('shows a placeholder with the id for a page outside the table', async () => {
    PAGE_COMPONENTS.dashboard = (ctx) => <button onClick={() => ctx.navigateDirect('mystery-page')}>go</button>;
    await schoolLayout();
    fireEvent.click(screen.getByText('go'));
    await screen.findByRole('heading', { level: 2, name: 'mystery-page' });
    expect(screen.getAllByText('mystery-page')).toHaveLength(2);
    screen.getByText('이 플러그인은 Phase 1에서 구현 예정입니다. 아직 개발 중인 기능입니다.');
  });

  it('toasts an extracted todo with a way to the todo page', async () => {
    await schoolLayout();
    emit('todo:extracted', { title: '체험학습 신청서 제출', description: '', doc_title: '가정통신문' });
    await screen.findByText('[업무 규칙/정보] 할 일 자동 추가!');
    screen.getByText(/"가정통신문"에서 할 일을 추출해 투두리스트에 등록했습니다:\s*체험학습 신청서 제출/);
    fireEvent.click(screen.getByRole('button', { name: '할 일 보러가기' }));
    await screen.findByRole('heading', { level: 1, name: '투두리스트' });
  });

  it('counts unsigned documents for the badge in school mode and again on "velmora_updated"', async () => {
    const docs = [{ is_signed: false }, { is_signed: true }, {}];
    const fetchMock = vi.fn(async () => new Response(JSON.stringify(docs), { status: 200 }));
    vi.stubGlobal('fetch', fetchMock);
    await schoolLayout();
    const velmora = () => document.querySelector('[data-page="velmora"]') as HTMLElement;
    await waitFor(() => within(velmora()).getByText('2'));
    // The root's school-server version check asks too; the badge's request is among the calls.
    expect(fetchMock.mock.calls.map((c) => String((c as unknown[])[0]))).toContain(
      '/bridge/relay/school/api/plugins/velmora/sign',
    );
    docs.push({ is_signed: false });
    act(() => {
      window.dispatchEvent(new Event('velmora_updated'));
    });
    await waitFor(() => within(velmora()).getByText('3'));
  });

  it('toggles the NEIS clipboard on the life-record page', async () => {
    PAGE_COMPONENTS.dashboard = (ctx) => <button onClick={() => ctx.navigateDirect('liferecord')}>life</button>;
    await schoolLayout({ WindowSetAlwaysOnTop: undefined });
    fireEvent.click(screen.getByText('life'));
    const toggle = await screen.findByRole('button', { name: '📋 나이스 클립보드 OFF' });
    fireEvent.click(toggle);
    screen.getByRole('button', { name: '📋 나이스 클립보드 ON' });
    await screen.findByText(/나이스 자동 클립보드 켜짐 \(항상 위 고정\)/);
    fireEvent.click(screen.getByRole('button', { name: '📋 나이스 클립보드 ON' }));
    await screen.findByText('자동 클립보드 모드가 해제되었습니다.');
    expect(called('WindowSetAlwaysOnTop')).toEqual([[true], [false]]);
  });

  it('releases the always-on-top window when the layout ends with the clipboard mode on', async () => {
    PAGE_COMPONENTS.dashboard = (ctx) => <button onClick={() => ctx.navigateDirect('liferecord')}>life</button>;
    await schoolLayout({ WindowSetAlwaysOnTop: undefined });
    fireEvent.click(screen.getByText('life'));
    fireEvent.click(await screen.findByRole('button', { name: '📋 나이스 클립보드 OFF' }));
    fireEvent.click(screen.getByRole('button', { name: '로그아웃' }));
    await screen.findByText(SCHOOL_SCREEN);
    expect(called('WindowSetAlwaysOnTop')).toEqual([[true], [false]]);
  });
  describe('a page named by the address', () => {
    afterEach(() => history.replaceState(null, '', '/'));

    it.each([
      { hash: '#hwp-converter', heading: 'HWP 문서 변환' },
      { hash: '#xlsx-converter', heading: 'Excel to PDF 변환' },
      { hash: '#pptx-converter', heading: 'PPT to PDF 변환' },
    ])('$hash opens at sign-in without a sidebar entry', async ({ hash, heading }) => {
      history.replaceState(null, '', `/?launch=abc${hash}`);
      await schoolLayout();
      await screen.findByRole('heading', { level: 1, name: heading });
      expect(screen.queryByRole('button', { name: heading })).toBeNull();
    });

    it('follows a later fragment change and ignores an id outside the page table', async () => {
      await schoolLayout();
      window.location.hash = '#no-such-page';
      await act(async () => {});
      screen.getByText('안녕하세요, 김교사');
      window.location.hash = '#hwp-converter';
      await screen.findByRole('heading', { level: 1, name: 'HWP 문서 변환' });
    });

    it('asks for the password check before a student page it names', async () => {
      await schoolLayout();
      window.location.hash = '#attendance';
      await screen.findByText('학생정보 접근 확인');
      expect(called('GetLocalStudents')).toEqual([]);
    });

    it('keeps the page and the stream when the teacher refuses to leave a streaming answer', async () => {
      await schoolLayout();
      window.isAIGenerating = true;
      const confirm = vi.spyOn(window, 'confirm').mockReturnValue(false);
      window.location.hash = '#xlsx-converter';
      await waitFor(() => expect(confirm).toHaveBeenCalledWith(expect.stringContaining('AI 답변 생성이 진행 중입니다.')));
      screen.getByText('안녕하세요, 김교사');
      expect(called('CancelAIGenerate')).toEqual([]);
    });
  });
});
