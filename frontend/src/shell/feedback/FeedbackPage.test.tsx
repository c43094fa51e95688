import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { argsOf, backend, resetBackend } from '../../testing/recordingBackend';
import type { Fakes } from '../../testing/recordingBackend';
import { toasts } from '../../testing/toastRecorder';
import type { UserRecord } from '../../ui/user';
import { FeedbackPage } from './FeedbackPage';

vi.mock('sonner', async () => (await import('../../testing/toastRecorder')).sonnerModule);

const kShot = 'data:image/png;base64,iVBORw0KGgo=';
const kLogs = '2026/12/16 09:00:00 started\n';

let posted: { url: string; init: RequestInit }[];
let reply: () => Promise<Response>;

function show(ops: Fakes = {}, user: UserRecord = { name: '김교사', school: '한빛초등학교' }, isPersonal = false) {
  backend({
    GetAppVersion: 'v1.2.3',
    GetSchoolCode: 'B100000001',
    PrepareFeedbackData: { screenshot: kShot, logs: kLogs },
    ...ops,
  });
  render(<FeedbackPage user={user} isPersonal={isPersonal} />);
}

const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
const submitButton = () => screen.getByRole('button', { name: /접수/ }) as HTMLButtonElement;

function fill(title: string, message: string) {
  fireEvent.change(field('제목'), { target: { value: title } });
  fireEvent.change(field('내용'), { target: { value: message } });
}

async function submitAndSettle() {
  await act(async () => {
    fireEvent.click(submitButton());
  });
  await waitFor(() => expect(submitButton().disabled).toBe(false));
}

const sentBody = (i = 0) => JSON.parse(posted[i].init.body as string);

beforeEach(() => {
  resetBackend();
  toasts.length = 0;
  localStorage.clear();
  posted = [];
  reply = async () => new Response('{"ok":true}', { status: 201 });
  vi.stubGlobal('fetch', (url: string, init: RequestInit) => {
    posted.push({ url, init });
    return reply();
  });
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('the form', () => {
  it('shows who sends the report and the version once known', async () => {
    show();
    expect(field('접수 정보').value).toBe('김교사 · 한빛초등학교 · 버전 확인 중');
    await waitFor(() => expect(field('접수 정보').value).toBe('김교사 · 한빛초등학교 · v1.2.3'));
    expect(field('접수 유형').value).toBe('bug');
    expect(field('제목').maxLength).toBe(160);
    expect((screen.getByLabelText('화면 캡처 첨부 (전체 화면)') as HTMLInputElement).checked).toBe(true);
  });

  it('personal mode without a name, and a version that cannot be read', async () => {
    show({ GetAppVersion: new Error('boom') }, {}, true);
    await waitFor(() => expect(field('접수 정보').value).toBe('사용자 · 개인용 · unknown'));
  });

  it.each(['', '   ', '\n\t'])('refuses a blank title (%j) and sends nothing', async (title) => {
    show();
    fill(title, '저장 버튼이 눌리지 않습니다.');
    await submitAndSettle();
    expect(toasts).toEqual([['error', '제목과 내용을 입력해 주세요.']]);
    expect(posted).toEqual([]);
    expect(argsOf('PrepareFeedbackData')).toEqual([]);
  });

  it('refuses a blank text', async () => {
    show();
    fill('저장 오류', '  ');
    await submitAndSettle();
    expect(toasts).toEqual([['error', '제목과 내용을 입력해 주세요.']]);
    expect(posted).toEqual([]);
  });
});

describe('sending', () => {
  it('posts the whole report without credentials, then resets the form', async () => {
    show();
    await waitFor(() => expect(field('접수 정보').value).toContain('v1.2.3'));
    fireEvent.change(field('접수 유형'), { target: { value: 'idea' } });
    fireEvent.change(field('관련 메뉴'), { target: { value: '학생관리' } });
    fireEvent.change(field('분류'), { target: { value: '저장' } });
    fireEvent.change(field('회신 이메일'), { target: { value: 'teacher@example.kr' } });
    fill('저장 오류', '저장을 누르면 멈춥니다.');
    await submitAndSettle();
    expect(posted).toHaveLength(1);
    expect(posted[0].url).toMatch(/\/api\/feedback$/);
    expect(posted[0].init.method).toBe('POST');
    expect(posted[0].init.credentials).toBe('same-origin');
    expect(posted[0].init.headers).toEqual({ 'Content-Type': 'application/json' });
    const body = sentBody();
    expect(Object.keys(body)).toEqual([
      'report_type', 'title', 'message', 'category', 'page', 'contact_email', 'contact_name', 'school_name',
      'school_code', 'user_mode', 'app_version', 'device_info',
    ]);
    expect(body).toMatchObject({
      report_type: 'idea',
      title: '저장 오류',
      message: '저장을 누르면 멈춥니다.',
      category: '저장',
      page: '학생관리',
      contact_email: 'teacher@example.kr',
      contact_name: '김교사',
      school_name: '한빛초등학교',
      school_code: 'B100000001',
      user_mode: 'school',
      app_version: 'v1.2.3',
    });
    expect(Object.keys(body.device_info)).toEqual(['userAgent', 'language', 'platform', 'screenshot', 'logs']);
    expect(body.device_info.screenshot).toBe(kShot);
    expect(body.device_info.logs).toBe(kLogs);
    expect(toasts).toEqual([['success', '접수되었습니다. 확인 후 반영하겠습니다.']]);
    expect(field('제목').value).toBe('');
    expect(field('내용').value).toBe('');
    expect(field('관련 메뉴').value).toBe('');
    expect(field('접수 유형').value).toBe('bug');
  });

  it('an unticked capture is sent empty, the logged lines still go', async () => {
    show();
    fireEvent.click(screen.getByLabelText('화면 캡처 첨부 (전체 화면)'));
    fill('제목', '내용');
    await submitAndSettle();
    expect(argsOf('PrepareFeedbackData')).toHaveLength(1);
    expect(sentBody().device_info.screenshot).toBe('');
    expect(sentBody().device_info.logs).toBe(kLogs);
    // The choice stays for the next report.
    expect((screen.getByLabelText('화면 캡처 첨부 (전체 화면)') as HTMLInputElement).checked).toBe(false);
  });

  it("takes the personal profile's school code before the session's", async () => {
    localStorage.setItem('personalProfile', JSON.stringify({ name: '이교사', school_code: 'P7000001' }));
    show({}, { name: '이교사', school: '' }, true);
    fill('제목', '내용');
    await submitAndSettle();
    expect(sentBody().school_code).toBe('P7000001');
    expect(sentBody().user_mode).toBe('personal');
    expect(argsOf('GetSchoolCode')).toEqual([]);
  });

  it('a failed bundle sends both as empty', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    show({ PrepareFeedbackData: new Error('bridge down') });
    fill('제목', '내용');
    await submitAndSettle();
    expect(sentBody().device_info.screenshot).toBe('');
    expect(sentBody().device_info.logs).toBe('');
    expect(toasts[0][0]).toBe('success');
  });

  it.each([
    ['the service’s own error text', () => new Response('{"error":"제목이 너무 깁니다."}', { status: 400 }), '제목이 너무 깁니다.'],
    ['a reply without a JSON body', () => new Response('<html>502</html>', { status: 502 }), '접수에 실패했습니다.'],
    ['an error object without text', () => new Response('{"error":""}', { status: 500 }), '접수에 실패했습니다.'],
  ])('shows %s and keeps the form', async (_name, make, shown) => {
    reply = async () => make();
    show();
    fill('저장 오류', '멈춥니다.');
    await submitAndSettle();
    expect(toasts).toEqual([['error', shown]]);
    expect(field('제목').value).toBe('저장 오류');
  });

  it('the button reads "접수 중..." and is disabled while sending', async () => {
    let release: (r: Response) => void = () => {};
    reply = () => new Promise((resolve) => (release = resolve));
    show();
    fill('제목', '내용');
    await act(async () => {
      fireEvent.click(submitButton());
    });
    await waitFor(() => expect(submitButton().textContent).toBe('접수 중...'));
    expect(submitButton().disabled).toBe(true);
    await act(async () => {
      fireEvent.click(submitButton());
    });
    await act(async () => release(new Response('{}', { status: 200 })));
    await waitFor(() => expect(submitButton().textContent).toBe('접수하기'));
    expect(posted).toHaveLength(1);
  });
});
