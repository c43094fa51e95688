import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { read, utils } from 'xlsx';
import { argsOf, backend, resetBackend } from '../testing/recordingBackend';
import { toasts } from '../testing/toastRecorder';
import { SchoolAdoptionWizard } from './SchoolAdoptionWizard';

vi.mock('sonner', async () => (await import('../testing/toastRecorder')).sonnerModule);

interface Sent {
  url: string;
  auth: string | null;
  body: BodyInit | null | undefined;
}
let sent: Sent[] = [];
let replies: Record<string, () => Response> = {};

const profile = { login_id: 'kim@school.kr', email: 'Kim@School.kr', name: '김교사', school_name: '케스초', school_code: 'S1', grade: 3 };
const students = [
  { id: 'a', grade: 3, class_num: 2, student_number: 1, name: '가온', gender: '남', parent_phone: '010-1' },
  { id: 'b', grade: 3, class_num: 2, number: 2, name: '나래', gender: '여' },
];
const ops = {
  GetAPIBase: 'https://sync.example/personal',
  SetAPIBase: undefined,
  CheckConnection: true,
  GetPersonalProfile: profile,
  GetPersonalSession: { token: 'PERSONAL-TOKEN' },
  GetToken: 'SCHOOL-TOKEN',
  Login: { success: true, token: 'SCHOOL-TOKEN', refresh_token: 'r-1' },
  GetLocalStudents: JSON.stringify(students),
  SetAppMode: undefined,
};

beforeEach(() => {
  resetBackend();
  localStorage.clear();
  localStorage.setItem('appMode', 'personal');
  toasts.length = 0;
  sent = [];
  replies = {};
  vi.stubGlobal('fetch', async (url: string, init: RequestInit) => {
    sent.push({ url, auth: new Headers(init.headers).get('Authorization'), body: init.body });
    const path = new URL(url).pathname;
    return replies[path] ? replies[path]() : new Response('{}', { status: 200 });
  });
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

function bytesOf(file: Blob): Promise<ArrayBuffer> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as ArrayBuffer);
    reader.onerror = () => reject(reader.error);
    reader.readAsArrayBuffer(file);
  });
}

function open() {
  const onClose = vi.fn();
  const onFinish = vi.fn();
  render(<SchoolAdoptionWizard onClose={onClose} onFinish={onFinish} />);
  return { onClose, onFinish };
}

const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });

async function connect(address: string) {
  type('학교 서버 IP', address);
  fireEvent.click(screen.getByRole('button', { name: '연결 확인' }));
  await screen.findByText('2단계 · 학교 서버에 계정 연결');
}

describe('school-adoption wizard', () => {
  it('stores the typed host and probes port 5200 there', async () => {
    backend(ops);
    open();
    await connect(' http://10.0.0.5:8080 ');
    expect(argsOf('SetAPIBase')).toEqual([['http://10.0.0.5:5200']]);
    expect(localStorage.getItem('serverIP')).toBe('10.0.0.5');
    expect((screen.getByLabelText('이메일') as HTMLInputElement).value).toBe('kim@school.kr');
  });

  it('closing before the end puts the base address back as it was at opening', async () => {
    backend(ops);
    const { onClose } = open();
    await connect('10.0.0.5');
    fireEvent.click(screen.getByRole('button', { name: '닫기' }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(argsOf('SetAPIBase')).toEqual([['http://10.0.0.5:5200'], ['https://sync.example/personal']]);
    expect(localStorage.getItem('serverIP')).toBe('10.0.0.5');
  });

  it('signs up and imports with the school token, never the personal one, then switches', async () => {
    backend(ops);
    replies['/api/users/import-students'] = () => new Response(JSON.stringify({ total: 2, skipped: 1, errors: ['x'] }), { status: 200 });
    const { onFinish } = open();
    await connect('127.0.0.1');
    fireEvent.click(screen.getByRole('button', { name: '새로 가입' }));
    type('비밀번호', 'pw-123456');
    type('비밀번호 확인', 'pw-123456');
    type('휴대전화 (선택)', ' 010-9 ');
    fireEvent.click(screen.getByRole('button', { name: '가입 후 다음' }));
    await screen.findByText('3단계 · 학생 명단 이관');
    expect(JSON.parse(sent[0].body as string)).toEqual({
      school_code: 'S1', school_name: '케스초', login_id: 'kim@school.kr', email: 'kim@school.kr', name: '김교사',
      phone: '010-9', password: 'pw-123456', role: 'derezor', grade: 3, class_num: 0, department: '', task_name: '',
    });
    expect(argsOf('Login')).toEqual([['kim@school.kr', 'pw-123456']]);
    expect(localStorage.getItem('refreshToken')).toBe('r-1');

    fireEvent.click(screen.getByRole('button', { name: '학교 서버로 이관' }));
    await screen.findByText(/총 2명 · 생성 0명 · 건너뜀 1명/);
    expect(toasts).toContainEqual(['success', '학생 2명이 학교 서버로 이관되었습니다.']);
    expect(sent.map((s) => [new URL(s.url).href, s.auth])).toEqual([
      ['http://127.0.0.1:5200/api/auth/register', 'Bearer SCHOOL-TOKEN'],
      ['http://127.0.0.1:5200/api/users/import-students', 'Bearer SCHOOL-TOKEN'],
    ]);
    const file = (sent[1].body as FormData).get('file') as File;
    expect(file.name).toBe('students.xlsx');
    const book = read(new Uint8Array(await bytesOf(file)), { type: 'array' });
    expect(book.SheetNames).toEqual(['students']);
    expect(utils.sheet_to_json(book.Sheets.students, { header: 1 })).toEqual([
      ['학년', '반', '번호', '이름', '성별', '학부모전화번호1', '학부모전화번호2'],
      [3, 2, 1, '가온', '남', '010-1', ''],
      [3, 2, 2, '나래', '여', '', ''],
    ]);

    fireEvent.click(screen.getByRole('button', { name: '다음 단계 →' }));
    screen.getByText('학생 이관: 0명 생성, 1명 건너뜀');
    fireEvent.click(screen.getByRole('button', { name: '학교용으로 전환하기' }));
    await waitFor(() => expect(onFinish).toHaveBeenCalled());
    expect(argsOf('SetAppMode')).toEqual([['school']]);
    expect(localStorage.getItem('appMode')).toBe('school');
  });

  it('without a school token the requests carry no credential at all', async () => {
    backend({ ...ops, GetToken: '', Login: { success: false, error: '계정 없음' } });
    replies['/api/auth/register'] = () => new Response(JSON.stringify({ error: '이미 가입된 이메일' }), { status: 409 });
    open();
    await connect('127.0.0.1');
    fireEvent.click(screen.getByRole('button', { name: '새로 가입' }));
    type('비밀번호', 'pw-123456');
    type('비밀번호 확인', 'pw-123456');
    fireEvent.click(screen.getByRole('button', { name: '가입 후 다음' }));
    expect(await screen.findByRole('alert')).toHaveProperty('textContent', '이미 가입된 이메일');
    expect(sent.map((s) => s.auth)).toEqual([null]);
    expect(argsOf('Login')).toEqual([]);
  });

  it('a profile without a school stops the sign-up before any request', async () => {
    backend({ ...ops, GetPersonalProfile: { ...profile, school_code: '' } });
    open();
    await connect('127.0.0.1');
    fireEvent.click(screen.getByRole('button', { name: '새로 가입' }));
    screen.getByText('학교 정보가 없으면 가입할 수 없습니다. 설정에서 먼저 학교를 선택하세요.');
    type('비밀번호', 'pw-123456');
    type('비밀번호 확인', 'pw-123456');
    fireEvent.click(screen.getByRole('button', { name: '가입 후 다음' }));
    expect(await screen.findByRole('alert')).toHaveProperty(
      'textContent',
      '개인용 프로필에 학교 정보가 없습니다. 설정에서 학교를 먼저 선택해 주세요.',
    );
    expect(sent).toEqual([]);
  });

  it('with no local students the roster step only offers to go on', async () => {
    backend({ ...ops, GetLocalStudents: '[]' });
    open();
    await connect('127.0.0.1');
    type('비밀번호', 'pw');
    fireEvent.click(screen.getByRole('button', { name: '로그인 후 다음' }));
    await screen.findByText('이관할 로컬 학생이 없습니다. 다음 단계로 넘어갈 수 있습니다.');
    expect(screen.queryByRole('button', { name: '학교 서버로 이관' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: '다음 단계' }));
    screen.getByText('학생 이관: 건너뜀');
  });

  it('an unreachable server stays in the first step', async () => {
    backend({ ...ops, CheckConnection: false });
    open();
    type('학교 서버 IP', '10.9.9.9');
    fireEvent.click(screen.getByRole('button', { name: '연결 확인' }));
    await screen.findByText('✗ 연결 실패');
    expect(toasts).toContainEqual(['error', '학교 서버에 연결할 수 없습니다. IP 주소 또는 서버 실행 상태를 확인해 주세요.']);
  });
});
