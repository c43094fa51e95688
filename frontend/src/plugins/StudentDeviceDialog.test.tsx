import { StrictMode } from 'react';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fetchRouter, type RoutedRequest } from '../testing/fetchRouter';
import { argsOf, backend, calls, resetBackend } from '../testing/recordingBackend';
import { StudentDeviceDialog } from './StudentDeviceDialog';
import { drawRegistrationCode, findSchool, kSessionPath } from './studentDeviceRegistration';

vi.mock('./qrImage', () => ({ qrDataUrl: async (text: string) => `qr:${text}` }));

const roster = [
  { id: 's1', number: 1, name: '김하나', grade: 3, class_num: 2, gender: '여', parent_phone: '010-1111-2222' },
  { id: 's2', number: 2, name: '이둘', grade: 3, class_num: 2 },
];

function schoolBackend(extra: Record<string, unknown> = {}) {
  backend({
    GetToken: 'teacher-tok',
    GetSchoolCode: 'S123',
    GetSchoolName: '한빛초등학교',
    GetAppMode: 'school',
    GetLocalStudents: JSON.stringify(roster),
    ...extra,
  });
}

function sessionServer(answer: (req: RoutedRequest) => [number, unknown] | Error) {
  return fetchRouter({ [`POST ${kSessionPath}`]: answer });
}

const posts = (router: ReturnType<typeof fetchRouter>) => router.sent('POST', kSessionPath);

beforeEach(() => {
  resetBackend();
  localStorage.clear();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe('student-device registration dialog', () => {
  it('sends the whole roster as a JSON text with the token and is ready after one request', async () => {
    schoolBackend();
    const router = sessionServer((req) => [200, { code: (req.body as { code: string }).code }]);
    render(
      <StrictMode>
        <StudentDeviceDialog onClose={() => {}} />
      </StrictMode>,
    );
    await screen.findByText('학생 기기 등록 준비 완료 (30분간 유효)');
    const [post] = posts(router);
    expect(posts(router)).toHaveLength(1);
    expect(post.url).toBe(`/bridge/relay/sync${kSessionPath}`);
    expect(post.headers.get('Authorization')).toBe('Bearer teacher-tok');
    expect(post.headers.get('Content-Type')).toBe('application/json');
    const body = post.body as Record<string, unknown>;
    expect(body.school_code).toBe('S123');
    expect(body.school_name).toBe('한빛초등학교');
    expect(typeof body.students).toBe('string');
    expect(JSON.parse(body.students as string)).toEqual([
      { id: 's1', grade: 3, class_num: 2, number: 1, name: '김하나', gender: '여' },
      { id: 's2', grade: 3, class_num: 2, number: 2, name: '이둘', gender: '' },
    ]);
    expect(argsOf('GetLocalStudents')).toEqual([[0, 0]]);

    const code = body.code as string;
    expect(code).toMatch(/^[1-9]\d{5}$/);
    expect(screen.getByLabelText(`등록 코드 ${code}`).textContent).toBe(`${code.slice(0, 3)}-${code.slice(3)}`);
    const qr = screen.getByAltText('학생 기기 등록 QR') as HTMLImageElement;
    expect(qr.getAttribute('src')).toBe(`qr:https://lumet.kestrowan.app?code=${code}`);
  });

  it('takes a code the server hands back and registers at most once more', async () => {
    schoolBackend();
    let minted = 500_000;
    const router = sessionServer(() => [200, { code: String(++minted) }]);
    render(<StudentDeviceDialog onClose={() => {}} />);
    await waitFor(() => screen.getByLabelText('등록 코드 500002'));
    await new Promise((r) => setTimeout(r, 50));
    const sent = posts(router).map((p) => (p.body as { code: string }).code);
    expect(sent).toHaveLength(2);
    expect(sent[1]).toBe('500001');
    expect((screen.getByAltText('학생 기기 등록 QR') as HTMLImageElement).getAttribute('src')).toBe(
      'qr:https://lumet.kestrowan.app?code=500002',
    );
  });

  it.each([
    ['an error reply', () => [409, { error: '이미 진행 중인 세션이 있습니다.' }] as [number, unknown], '이미 진행 중인 세션이 있습니다.'],
    ['an error reply without a message', () => [500, { detail: 'x' }] as [number, unknown], '세션 생성 실패'],
    ['a refused connection', () => new Error('Failed to fetch'), '서버 연결에 실패했습니다.'],
  ])('shows %s with the hints and hides the code boxes', async (_what, answer, message) => {
    schoolBackend();
    sessionServer(answer);
    render(<StudentDeviceDialog onClose={() => {}} />);
    expect(await screen.findByRole('alert')).toHaveProperty('textContent', expect.stringContaining(message));
    screen.getByText('교사용 앱을 로그아웃 후 다시 로그인하시거나,');
    screen.getByText('온라인 상태인지 확인해 주세요.');
    expect(screen.queryByText('등록 코드')).toBeNull();
    expect(screen.queryByAltText('학생 기기 등록 QR')).toBeNull();
  });

  it('pushes the personal copy first for a personal class and stops when the push fails', async () => {
    const router = sessionServer((req) => [200, { code: (req.body as { code: string }).code }]);
    for (const [push, expected] of [
      [{ success: true }, '학생 기기 등록 준비 완료 (30분간 유효)'],
      [{ success: false, error: '로그인된 개인 계정이 없습니다.' }, '클라우드 동기화 실패: 로그인된 개인 계정이 없습니다.'],
    ] as const) {
      resetBackend();
      router.requests.length = 0;
      schoolBackend({ GetSchoolCode: 'personal_user_abc', GetSchoolName: '', PushPersonalSync: push });
      render(<StudentDeviceDialog onClose={() => {}} />);
      await screen.findAllByText(expected);
      const order = calls.map(([name]) => name).filter((n) => n === 'PushPersonalSync' || n === 'GetLocalStudents');
      if (push.success) {
        expect(order).toEqual(['PushPersonalSync', 'GetLocalStudents']);
        expect((posts(router)[0].body as { school_name: string }).school_name).toBe('개인용 클래스');
      } else {
        expect(order).toEqual(['PushPersonalSync']);
        expect(posts(router)).toHaveLength(0);
      }
      cleanup();
    }
  });

  it.each([
    ['no bound object', {}, '앱 연결 실패'],
    ['no school code at school', { GetSchoolCode: '', GetAppMode: 'school' }, '학교 코드를 찾을 수 없습니다.'],
    ['no school code in personal mode', { GetSchoolCode: '', GetAppMode: 'personal' }, '학생 기기 등록은 개인 계정 로그인이 필요합니다.'],
    ['an empty roster', { GetLocalStudents: '[]' }, '등록된 학생이 없습니다. 먼저 학생을 등록해주세요.'],
  ])('stops before sending with %s', async (what, ops, message) => {
    if (what !== 'no bound object') schoolBackend(ops);
    const router = sessionServer(() => [200, {}]);
    render(<StudentDeviceDialog onClose={() => {}} />);
    expect(await screen.findByRole('alert')).toHaveProperty('textContent', expect.stringContaining(message));
    expect(posts(router)).toHaveLength(0);
  });

  it('closes from the mark, a click beside the card and Escape, but not from a click inside', async () => {
    schoolBackend();
    sessionServer(() => new Error('offline'));
    const onClose = vi.fn();
    render(<StudentDeviceDialog onClose={onClose} />);
    await screen.findByRole('alert');
    fireEvent.mouseDown(screen.getByRole('dialog'));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: '닫기' }));
    fireEvent.mouseDown(screen.getByRole('dialog').parentElement!);
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(3);
  });
});

describe('school of the registration', () => {
  const storage = (entries: Record<string, string>) => (key: string) => entries[key] ?? null;
  it.each([
    ['the stored user', { kestrowan_user: JSON.stringify({ school_code: 'K1', school: '별빛중' }) }, { GetSchoolCode: 'X', GetSchoolName: 'Y' }, { code: 'K1', name: '별빛중' }],
    ['the offline profile for the name', { kestrowan_user: '{"school_code":"K1"}', offlineUserProfile: '{"school":"달빛고"}' }, { GetSchoolName: 'Y' }, { code: 'K1', name: '달빛고' }],
    ['the back end for both', {}, { GetSchoolCode: 'S9', GetSchoolName: '해오름초' }, { code: 'S9', name: '해오름초' }],
    ['a personal class with the teacher', { kestrowan_user: '{"name":"박선생"}' }, { GetSchoolCode: 'personal_user_x', GetSchoolName: '' }, { code: 'personal_user_x', name: '박선생 선생님 클래스' }],
    ['a personal class, unreadable user', { kestrowan_user: '{oops' }, { GetSchoolCode: 'personal_user_x', GetSchoolName: '' }, { code: 'personal_user_x', name: '개인용 클래스' }],
    ['a code without any name', {}, { GetSchoolCode: 'S9', GetSchoolName: new Error('no cache') }, { code: 'S9', name: '소속 학교 (오프라인)' }],
    ['nothing known', {}, { GetSchoolCode: '', GetSchoolName: '' }, { code: '', name: '' }],
  ])('takes %s', async (_what, stored, ops, expected) => {
    backend(ops);
    expect(await findSchool(storage(stored))).toEqual(expected);
  });
});

describe('registration code', () => {
  const limit = 2 ** 32 - (2 ** 32 % 900_000);
  it.each([
    [[0], '100000'],
    [[899_999], '999999'],
    [[900_000], '100000'],
    [[limit - 1], String(100_000 + ((limit - 1) % 900_000))],
    [[limit, 2 ** 32 - 1, 7], '100007'],
  ])('draws %j as %s', (draws, expected) => {
    const queue = [...draws];
    expect(
      drawRegistrationCode((a) => {
        a[0] = queue.shift()!;
        return a;
      }),
    ).toBe(expected);
    expect(queue).toEqual([]);
  });
});
