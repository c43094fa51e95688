import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { App } from '../bridge';
import { argsOf, backend, calls, resetBackend } from '../testing/recordingBackend';
import type { UserRecord } from '../ui/user';
import { fakeRoster, student, workbook } from './fakeRoster';
import { StudentManagementPage } from './StudentManagementPage';
import { kResetPin } from '../session/api';

const toasts = vi.hoisted(() => [] as Array<[string, string, any?]>);
vi.mock('sonner', () => {
  const toast: any = (text: string, options: unknown) => toasts.push(['plain', text, options]);
  for (const kind of ['success', 'error', 'warning', 'info']) toast[kind] = (text: string) => toasts.push([kind, text]);
  return { toast };
});

interface Route {
  status: number;
  body: unknown;
}
const requests: string[] = [];
let routes: Record<string, Route | (() => Route)> = {};

function serve(url: string): Response {
  requests.push(url);
  const path = url.replace(/^https?:\/\/[^/]+/, '').replace(/^\/bridge\/relay\/(school|sync|student_web)/, '');
  const found = routes[path] ?? routes[path.split('?')[0]];
  if (!found) return new Response('{"error":"not found"}', { status: 404 });
  const route = typeof found === 'function' ? found() : found;
  const body = route.body instanceof Uint8Array ? route.body : JSON.stringify(route.body);
  return new Response(body as BodyInit, { status: route.status });
}

const teacher: UserRecord = { id: 'u-7', name: '김교사', role: 'derezor', grade: 3, classNum: 2, mode: 'school' };
const kClassList = '/api/core/users?role=student&page_size=100&grade=3&class_num=2';

function renderPage(user: UserRecord = teacher, onUpdateUser = vi.fn()) {
  return render(<StudentManagementPage user={user} onUpdateUser={onUpdateUser} />);
}

const rowOf = (name: string) => screen.getByText(name).closest('tr')!;

beforeEach(() => {
  resetBackend();
  toasts.length = 0;
  requests.length = 0;
  routes = {};
  localStorage.clear();
  vi.stubGlobal('fetch', vi.fn(async (url: string) => serve(String(url))));
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('StudentManagementPage', () => {
  it('without a class in the profile asks for one and asks the server for no students', async () => {
    fakeRoster([student('s1', 1, '하나')]);
    backend({ GetSchoolCode: 'S0001' });
    renderPage({ ...teacher, grade: undefined, classNum: '' });

    await screen.findByText('프로필에서 학년과 반을 설정해주세요.');
    expect(requests.some((u) => u.includes('/api/core/users'))).toBe(false);
    expect(argsOf('GetLocalStudents')).toEqual([]);
    expect((screen.getByRole('button', { name: '학생 1명 추가' }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByRole('button', { name: '학생 기기 등록' }).getAttribute('title')).toBe('학생을 먼저 등록한 뒤 이용할 수 있습니다.');
  });

  it('shows the local class, merges the server list, and marks consent and device states', async () => {
    const roster = fakeRoster([student('s1', 1, '하나', { gender: '남', parent_consent_code: '123456' }), student('s2', 2, '둘', { gender: '여', parent_consent_code: '' })]);
    backend({
      GetSchoolCode: 'S 01/가',
      MergeLocalStudentsConfig: (_g: unknown, _c: unknown, json: unknown) => {
        for (const u of JSON.parse(json as string)) roster.students.push(student(u.id, u.number, u.name));
      },
    });
    routes = {
      [kClassList]: { status: 200, body: { users: [{ id: 'srv-3', number: 3, name: '셋', grade: 3, class_num: 2 }, { id: 'x', number: 1, name: '다른반', grade: 4, class_num: 2 }] } },
      '/api/core/plugins': { status: 200, body: [] },
      '/api/parent/student-links': { status: 200, body: [{ student_id: 's1', has_parent: true, parents: [{ name: '하나엄마' }] }] },
      '/api/sync/student/pin/status/S%2001%2F%EA%B0%80': { status: 200, body: { ok: true, status: { '3_2_2_둘': true } } },
    };
    renderPage();

    await screen.findByText('셋');
    expect(argsOf('MergeLocalStudentsConfig')[0].slice(0, 2)).toEqual([3, 2]);
    expect(JSON.parse(argsOf('MergeLocalStudentsConfig')[0][2] as string).map((u: any) => u.id)).toEqual(['srv-3']);
    await screen.findByText('개인정보동의 (인증코드)');
    await within(rowOf('하나')).findByText('하나엄마 동의완료');
    within(rowOf('둘')).getByText('—');
    within(rowOf('셋')).getByText('동의 대기');
    expect(requests).toContain('/bridge/relay/school/api/parent/student-links?grade=3&class_num=2');
    expect(localStorage.getItem('parent_plugin_enabled')).toBe('true');
    await within(rowOf('둘')).findByRole('button', { name: '등록완료' });
    within(rowOf('하나')).getByText('등록필요');
    expect(within(rowOf('하나')).getByText('남').className).toContain('badge-blue');
    expect(within(rowOf('하나')).getByRole('button', { name: 'PIN 초기화' }).getAttribute('title')).toBe(`PIN 번호 초기화 (${kResetPin})`);
  });

  it('falls back to the stored links and the stored flag when the school server cannot be reached', async () => {
    fakeRoster([student('s1', 1, '하나', { parent_consent_code: '654321' })]);
    localStorage.setItem('parent_status_cache_3_2', JSON.stringify({ s1: { student_id: 's1', has_parent: true, parents: [] } }));
    vi.stubGlobal('fetch', vi.fn(async () => Promise.reject(new TypeError('Failed to fetch'))));
    renderPage();
    await within(await screen.findByText('하나').then((el) => el.closest('tr')!)).findByText('보호자 동의완료');

    cleanup();
    localStorage.setItem('parent_plugin_enabled', 'false');
    renderPage();
    await screen.findByText('하나');
    expect(screen.queryByText('개인정보동의 (인증코드)')).toBeNull();
  });

  it('opens the device registration and the consent notice, which close again', async () => {
    fakeRoster([student('s1', 1, '하나')]);
    renderPage({ ...teacher });
    await screen.findByText('하나');
    for (const [name, title] of [
      ['학생 기기 등록', '학생 기기 등록'],
      ['동의 안내장 (QR)', '📢 학부모 동의 안내장 일괄 배부'],
    ]) {
      fireEvent.click(screen.getByRole('button', { name }));
      const frame = screen.getByRole('dialog', { name: title });
      fireEvent.click(within(frame).getByRole('button', { name: '닫기' }));
      expect(screen.queryByRole('dialog')).toBeNull();
      fireEvent.click(screen.getByRole('button', { name }));
      fireEvent.keyDown(document, { key: 'Escape' });
      expect(screen.queryByRole('dialog')).toBeNull();
    }
    // Without a chosen class the notice cannot open.
    fireEvent.change(screen.getByLabelText('반'), { target: { value: '0' } });
    const notice = screen.getByRole('button', { name: '동의 안내장 (QR)' }) as HTMLButtonElement;
    expect([notice.disabled, notice.title]).toEqual([true, '학년과 반을 선택해 주세요.']);
  });

  it('syncs the class by hand and shows why a sync did not happen', async () => {
    const roster = fakeRoster([student('s1', 1, '하나')]);
    const sync = vi.fn();
    backend({ SyncLocalStudentsConfig: sync });
    const replies: Route[] = [
      { status: 200, body: { users: [] } },
      { status: 200, body: { users: [{ id: 'srv-1', number: 1, name: '서버하나', grade: 3, class_num: 2 }, { id: 'srv-0', number: 2, name: '다른반', grade: 3, class_num: 3 }] } },
      { status: 503, body: { error: 'busy' } },
      { status: 200, body: { users: [{ id: 'srv-1', number: 1, name: '서버하나', grade: 3, class_num: 2 }] } },
    ];
    // The page's own fetches on opening (and on "server-online") get the empty list.
    let manual = false;
    routes = { [kClassList]: () => (manual ? replies.shift() : undefined) ?? { status: 200, body: { users: [] } } };
    renderPage();
    await screen.findByText('하나');
    await waitFor(() => expect(requests.filter((u) => u.endsWith(kClassList)).length).toBeGreaterThan(0));
    await act(() => new Promise((r) => setTimeout(r, 50)));
    manual = true;
    const button = screen.getByRole('button', { name: '서버와 동기화' });
    const lastToast = () => toasts[toasts.length - 1];

    fireEvent.click(button);
    await waitFor(() => expect(lastToast()).toEqual(['warning', '서버에 등록된 학생 정보가 존재하지 않습니다. (빈 명단)']));
    expect(toasts).toContainEqual(['info', '서버에서 최신 학생 정보를 동기화하는 중입니다...']);

    sync.mockImplementation(() => {
      roster.students = [student('srv-1', 1, '서버하나')];
    });
    fireEvent.click(screen.getByRole('button', { name: '서버와 동기화' }));
    await screen.findByText('서버하나');
    expect(JSON.parse(sync.mock.calls[0][2]).map((u: any) => u.id)).toEqual(['srv-1']);
    expect(lastToast()).toEqual(['success', '3학년 2반 학생 정보 1명이 서버와 성공적으로 동기화되었습니다.']);

    fireEvent.click(screen.getByRole('button', { name: '서버와 동기화' }));
    await waitFor(() => expect(lastToast()).toEqual(['error', '서버 동기화 실패 (오류 코드: 503). 서버 상태를 확인해 주세요. {"error":"busy"}']));

    sync.mockImplementation(() => new Error('대기 중인 학생 변경사항이 있어 동기화할 수 없습니다'));
    fireEvent.click(screen.getByRole('button', { name: '서버와 동기화' }));
    await waitFor(() => expect(lastToast()).toEqual(['error', '네트워크 또는 로컬 API 연결 실패: 대기 중인 학생 변경사항이 있어 동기화할 수 없습니다']));
  });

  it('lets a subject teacher request a class, kept per school, and follows it from the server', async () => {
    fakeRoster([student('s1', 1, '하나')]);
    backend({ GetSchoolCode: 'S0001', MergeLocalStudentsConfig: undefined });
    routes = { [kClassList]: { status: 200, body: { users: [] } } };
    renderPage({ ...teacher, position: '전담' });
    await screen.findByText('하나');
    expect(screen.queryByRole('button', { name: '학생 1명 추가' })).toBeNull();
    const before = requests.filter((u) => u.endsWith(kClassList)).length;

    fireEvent.click(await screen.findByRole('button', { name: '학생 정보 요청' }));
    await screen.findByText('정보 동기화 중 (자동 적용)');
    expect(toasts).toContainEqual(['success', '3학년 2반 학생 정보 요청을 성공적으로 보냈습니다.']);
    expect(JSON.parse(localStorage.getItem('requested_classes_S0001')!)).toEqual({ '3_2': true });
    await waitFor(() => expect(requests.filter((u) => u.endsWith(kClassList)).length).toBeGreaterThan(before));

    cleanup();
    renderPage({ ...teacher, position: '전담' });
    await screen.findByText('정보 동기화 중 (자동 적용)');
  });

  it('adds a student after checking the form, and pushes the personal copy in personal mode', async () => {
    const roster = fakeRoster();
    renderPage({ ...teacher, mode: 'personal' });
    await screen.findByText('등록된 학생이 없습니다.');

    fireEvent.click(screen.getByRole('button', { name: '학생 1명 추가' }));
    const dialog = screen.getByRole('dialog', { name: '학생 추가' });
    expect(document.activeElement).toBe(within(dialog).getByPlaceholderText('학생 이름'));
    const field = (label: string) => within(dialog).getByLabelText(label);
    fireEvent.click(within(dialog).getByRole('button', { name: '등록' }));
    await within(dialog).findByText('학년, 반, 번호, 이름을 모두 입력해주세요.');

    fireEvent.change(field('번호'), { target: { value: '-1' } });
    fireEvent.change(field('이름'), { target: { value: '  새학생 ' } });
    fireEvent.click(within(dialog).getByRole('button', { name: '등록' }));
    await within(dialog).findByText('학년, 반, 번호는 1 이상의 숫자여야 합니다.');

    fireEvent.change(field('번호'), { target: { value: '7' } });
    fireEvent.change(field('성별'), { target: { value: '여' } });
    fireEvent.submit(field('이름'));
    await screen.findByText('새학생');
    expect(screen.queryByRole('dialog')).toBeNull();
    const [json] = argsOf('InsertLocalStudent')[0] as [string];
    expect(JSON.parse(json)).toMatchObject({ name: '새학생', grade: 3, class_num: 2, number: 7, gender: '여', parent_phone: '', is_active: true });
    expect(JSON.parse(json).id).toMatch(/^local_\d+_\d+_[0-9a-f]{8}$/);
    expect(JSON.parse(json)).not.toHaveProperty('parent_consent_code');
    expect(roster.students).toHaveLength(1);
    expect(toasts).toContainEqual(['success', '기록되었습니다. 오프라인이더라도 서버 연결 시 자동 반영됩니다.']);
    // No push operation on this back end: the failure is only logged.
    await waitFor(() => expect(console.error).toHaveBeenCalledWith('Background sync push failed:', 'unknown operation: PushPersonalSync'));
  });

  it('resets a PIN and removes a device after asking, and says when the back end lacks the operation', async () => {
    fakeRoster([student('s1', 1, '하나')]);
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(true);
    renderPage();
    await screen.findByText('하나');

    fireEvent.click(within(rowOf('하나')).getByRole('button', { name: 'PIN 초기화' }));
    expect(confirm).toHaveBeenLastCalledWith(
      `[PIN 초기화]\n\n하나 학생의 핀코드를 초기화하시겠습니까?\n\n초기화 시 핀코드가 ${kResetPin}으로 설정되며, 학생이 다음 접속 시 즉시 새로운 핀코드로 변경하게 됩니다.`,
    );
    await waitFor(() => expect(toasts).toContainEqual(['error', '백엔드 함수를 찾을 수 없습니다.']));

    backend({ ResetStudentPin: undefined, DeleteStudentPin: new Error('서버 오류: HTTP 500') });
    fireEvent.click(within(rowOf('하나')).getByRole('button', { name: 'PIN 초기화' }));
    await within(rowOf('하나')).findByRole('button', { name: '등록완료' });
    expect(argsOf('ResetStudentPin')).toEqual([[3, 2, 1, '하나']]);
    expect(toasts).toContainEqual(['success', `하나 학생의 PIN이 ${kResetPin}으로 초기화되었습니다.`]);

    fireEvent.click(within(rowOf('하나')).getByRole('button', { name: '등록완료' }));
    await waitFor(() => expect(toasts).toContainEqual(['error', '서버 오류: HTTP 500']));
    within(rowOf('하나')).getByRole('button', { name: '등록완료' });
  });

  it('edits on ticking a row and deletes the ticked students only through the toast action', async () => {
    const roster = fakeRoster([student('s1', 1, '하나', { parent_consent_code: '111222' }), student('s2', 2, '둘')]);
    renderPage();
    await screen.findByText('하나');

    fireEvent.click(within(rowOf('하나')).getByRole('checkbox'));
    const dialog = screen.getByRole('dialog', { name: '학생 정보 수정' });
    within(dialog).getByText('111-222');
    fireEvent.change(within(dialog).getByLabelText('이름'), { target: { value: ' 하나로 ' } });
    fireEvent.click(within(dialog).getByRole('button', { name: '정보 수정완료' }));
    await screen.findByText('하나로');
    expect(JSON.parse(argsOf('UpdateLocalStudent')[0][0] as string)).toMatchObject({ id: 's1', name: '하나로', parent_consent_code: '111222' });

    screen.getByText('1명 선택됨');
    fireEvent.click(screen.getByRole('button', { name: '선택 삭제' }));
    const [, question, options] = toasts.find(([kind]) => kind === 'plain')!;
    expect(question).toBe('선택한 학생 1명을 삭제하시겠습니까? 이 작업은 되돌릴 수 없습니다.');
    expect(options.duration).toBe(10_000);
    expect(argsOf('DeleteLocalStudentBatch')).toEqual([]);
    await act(async () => options.action.onClick());
    expect(argsOf('DeleteLocalStudentBatch')).toEqual([[['s1']]]);
    await waitFor(() => expect(screen.queryByText('하나로')).toBeNull());
    expect(roster.students.map((s) => s.id)).toEqual(['s2']);
  });

  it('saves the template through the back end and shows what the save answered', async () => {
    fakeRoster();
    const bytes = new Uint8Array([0x50, 0x4b, 0x03, 0x04, 0xff, 0x00]);
    routes = { '/src/records/assets/student_template.xlsx': { status: 200, body: bytes } };
    const answers = [{ success: true, file_path: '/tmp/a.xlsx' }, { success: false, error: '파일 저장 실패: Permission denied' }, { success: false }];
    backend({ SaveFileBytes: () => answers.shift() });
    vi.stubGlobal('fetch', vi.fn(async (url: string) => serve(String(url).replace(/\?.*$/, ''))));
    renderPage();
    await screen.findByText('등록된 학생이 없습니다.');

    for (let i = 0; i < 3; i++) {
      fireEvent.click(screen.getByRole('button', { name: '등록 양식' }));
      await waitFor(() => expect(argsOf('SaveFileBytes')).toHaveLength(i + 1));
    }
    expect(argsOf('SaveFileBytes')[0]).toEqual(['student_template.xlsx', 'UEsDBP8A']);
    await waitFor(() => expect(toasts.filter(([k]) => k !== 'info')).toEqual([['success', '다운로드 완료'], ['error', '파일 저장 실패: Permission denied']]));

    routes = {};
    fireEvent.click(screen.getByRole('button', { name: '등록 양식' }));
    await waitFor(() => expect(toasts).toContainEqual(['error', '앱 내장 양식을 불러올 수 없습니다.']));
  });

  it('imports a chosen workbook after the deletion question, and declining keeps everything and clears the input', async () => {
    const roster = fakeRoster([student('s1', 1, '하나'), student('s2', 2, '둘')]);
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(false);
    renderPage();
    await screen.findByText('둘');
    const input = screen.getByTestId('roster-workbook') as HTMLInputElement;
    const data = workbook([['번호', '성명'], [1, '하나'], [3, '셋']]);
    // jsdom's File cannot give its bytes back.
    const file = Object.assign(new File([data], 'class.xlsx'), { arrayBuffer: async () => data });
    const choose = async () => {
      Object.defineProperty(input, 'files', { value: [file], configurable: true });
      input.value = '';
      fireEvent.change(input);
      await waitFor(() => screen.getByRole('button', { name: '엑셀로 학생 등록' }));
    };

    await choose();
    await waitFor(() => expect(confirm).toHaveBeenCalledTimes(1));
    expect(confirm.mock.calls[0][0]).toMatch(/^엑셀에 없는 학생 1명이 삭제되며/);
    expect(roster.students.map((s) => s.name)).toEqual(['하나', '둘']);
    expect(calls.some(([n]) => n === 'InsertLocalStudent' || n === 'DeleteLocalStudentBatch')).toBe(false);

    confirm.mockReturnValue(true);
    await choose();
    await screen.findByText('총 2명 중 2명 등록 완료 / 0명 건너뜀');
    screen.getByText('엑셀에 없는 1명은 반별로 정리되었습니다.');
    await screen.findByText('셋');
    expect(screen.queryByText('둘')).toBeNull();
    expect(toasts).toContainEqual(['success', '엑셀 업로드 완료 — 1개 반, 신규 1 / 갱신 1명']);
    expect(App.ClearUserQueue).toBeTypeOf('function');
  });
});
