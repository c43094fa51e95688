import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { LUMET_SHORT_ADDRESS } from '../session/api';
import { fetchRouter, type Route } from '../testing/fetchRouter';
import { backend, resetBackend } from '../testing/recordingBackend';
import { toasts, toastTexts } from '../testing/toastRecorder';
import { AssignmentsPage } from './AssignmentsPage';

vi.mock('sonner', async () => (await import('../testing/toastRecorder')).sonnerModule);

const teacher = { name: '김교사', grade: 3, classNum: 2 };
const items = [
  { id: 1, title: '독서 감상문', description: '', status: 'published', created_at: '2026-03-02T01:00:00Z', payload_json: { activity_type: 'assignment' } },
  { id: 2, title: '1단원 평가', description: '분수의 덧셈', status: 'draft', created_at: '2026-03-03T01:00:00Z', payload_json: { activity_type: 'assessment', questions_json: '[]' } },
  { id: 3, title: '옛 과제', status: 'draft', created_at: '2026-03-04T01:00:00Z' },
];
const upload = (name: string) => ({ name, mime: 'application/pdf', url: `https://files.test/${name}`, size: 3, hash: 'h' });

beforeEach(() => {
  resetBackend();
  backend({ GetToken: 'tok-1' });
  toasts.length = 0;
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const list = (reply: Route) => fetchRouter({ 'GET /api/assignments': reply });

describe('the assignment list', () => {
  it.each([
    ['assignment', ['독서 감상문', '옛 과제'], ['1단원 평가']],
    ['assessment', ['1단원 평가'], ['독서 감상문', '옛 과제']],
  ] as const)('the %s page shows only its own items', async (scope, shown, hidden) => {
    const router = list(() => [200, items]);
    render(<AssignmentsPage user={teacher} scope={scope} />);
    for (const title of shown) await screen.findByText(title);
    for (const title of hidden) expect(screen.queryByText(title)).toBeNull();
    expect(router.requests[0].headers.get('Authorization')).toBe('Bearer tok-1');
    expect(router.requests[0].server).toBe('student_web');
    expect(screen.queryAllByRole('button', { name: '결과 가져오기' })).toHaveLength(scope === 'assessment' ? 1 : 0);
  });

  it('shows the badge, the description or its stand-in, and the local creation date', async () => {
    list(() => [200, items]);
    render(<AssignmentsPage user={teacher} scope="assignment" />);
    const card = (await screen.findByText('독서 감상문')).closest('li')!;
    within(card).getByText('배포됨');
    within(card).getByText('설명 없음');
    expect(within(card).getByText(/^생성일: /).textContent).toBe(`생성일: ${new Date('2026-03-02T01:00:00Z').toLocaleDateString('ko-KR')}`);
    within(screen.getByText('옛 과제').closest('li')!).getByText('작성중');
  });

  it.each([
    ['a null reply', () => [200, null] as [number, unknown], '아직 생성된 평가가 없습니다.', []],
    ['a refused token', () => [401, { error: 'unauthorized' }] as [number, unknown], '아직 생성된 평가가 없습니다.', [`${LUMET_SHORT_ADDRESS} 인증에 실패했습니다. 다시 로그인 후 시도해 주세요.`]],
    ['another failed status', () => [500, {}] as [number, unknown], '아직 생성된 평가가 없습니다.', []],
    ['no reply at all', () => new Error('offline'), '아직 생성된 평가가 없습니다.', ['과제 목록을 불러오지 못했습니다.']],
  ])('reads %s', async (_name, reply, empty, shownToasts) => {
    list(reply as Route);
    render(<AssignmentsPage user={teacher} scope="assessment" />);
    screen.getByText('로딩 중...');
    await screen.findByText(empty);
    expect(toastTexts()).toEqual(shownToasts);
  });

  it('keeps its items when a later read fails', async () => {
    let reads = 0;
    fetchRouter({
      'GET /api/assignments': () => (++reads === 1 ? [200, items] : [503, {}]),
      'GET /api/assignments/1': () => [200, { title: '독서 감상문', background_images_json: '[]', questions_json: '[]' }],
    });
    render(<AssignmentsPage user={teacher} scope="assignment" />);
    fireEvent.click(await screen.findByRole('button', { name: '독서 감상문' }));
    await screen.findByText('과제 편집기: 독서 감상문');
    fireEvent.click(screen.getByRole('button', { name: '뒤로' }));
    await waitFor(() => expect(reads).toBe(2));
    await screen.findByText('독서 감상문');
  });
});

describe('the new-assignment dialog', () => {
  const open = async () => {
    render(<AssignmentsPage user={teacher} scope="assignment" />);
    fireEvent.click(await screen.findByRole('button', { name: '새 과제 만들기' }));
    return screen.getByRole('dialog', { name: '새 과제 만들기' });
  };
  const choose = (dialog: HTMLElement, ...files: File[]) => fireEvent.change(within(dialog).getByLabelText(/클릭해서 파일 선택/), { target: { files } });

  it.each([
    ['a cleared title becomes the first file name without its last extension', '', '2학기.독서 활동지'],
    ['the untouched title stays', null, '새 과제'],
  ])('%s', async (_name, typed, title) => {
    fetchRouter({ 'GET /api/assignments': () => [200, []], 'POST /api/assignments/upload': () => [200, upload('x')] });
    const dialog = await open();
    if (typed !== null) fireEvent.change(within(dialog).getByLabelText('제목'), { target: { value: typed } });
    choose(dialog, new File(['a'], '2학기.독서 활동지.pdf'));
    expect(within(dialog).getByLabelText('제목')).toHaveProperty('value', title);
    await waitFor(() => expect(toastTexts()).toContain('Wasabi 클라우드 파일 업로드 완료'));
  });

  it('uploads every chosen file, lists them, and publishes the draft it creates', async () => {
    const router = fetchRouter({
      'GET /api/assignments': () => [200, []],
      'POST /api/assignments/upload': () => [200, upload(`f${router.sent('POST', '/api/assignments/upload').length}.pdf`)],
      'POST /api/assignments': () => [201, { id: 'a 7' }],
      'POST /api/assignments/a%207/publish': () => [200, {}],
    });
    const dialog = await open();
    choose(dialog, new File(['a'], 'a.pdf'), new File(['b'], 'b.hwp'));
    await within(dialog).findByText('2개 파일 선택됨');
    within(dialog).getByText('f1.pdf, f2.pdf');
    expect(router.sent('POST', '/api/assignments/upload')).toHaveLength(2);
    fireEvent.change(within(dialog).getByLabelText('설명'), { target: { value: '읽고 느낀 점' } });
    fireEvent.click(within(dialog).getByRole('button', { name: '바로 배포' }));
    await waitFor(() => expect(toastTexts()).toContain(`${LUMET_SHORT_ADDRESS}에 바로 배포했습니다.`));
    expect(router.sent('POST', '/api/assignments')[0].body).toEqual({
      title: '새 과제',
      description: '읽고 느낀 점',
      activity_type: 'assignment',
      files: [upload('f1.pdf'), upload('f2.pdf')],
      background_images_json: '[]',
      questions_json: '[]',
    });
    expect(router.sent('POST', '/api/assignments/a%207/publish')[0].body).toEqual({ publish: true });
    expect(screen.queryByRole('dialog')).toBeNull();
    await waitFor(() => expect(router.sent('GET', '/api/assignments')).toHaveLength(2));
  });

  it.each([
    ['the draft is refused', [500, {}], [200, {}], '초안 생성 실패'],
    ['the publication is refused', [201, { id: 9 }], [500, {}], '배포 실패'],
  ] as const)('stays open with its input when %s', async (_name, created, published, message) => {
    fetchRouter({
      'GET /api/assignments': () => [200, []],
      'POST /api/assignments/upload': () => [200, upload('a.pdf')],
      'POST /api/assignments': () => [...created],
      'POST /api/assignments/9/publish': () => [...published],
    });
    const dialog = await open();
    choose(dialog, new File(['a'], 'a.pdf'));
    await within(dialog).findByText('1개 파일 선택됨');
    fireEvent.click(within(dialog).getByRole('button', { name: '바로 배포' }));
    await waitFor(() => expect(toastTexts()).toContain(message));
    screen.getByRole('dialog', { name: '새 과제 만들기' });
    within(dialog).getByText('a.pdf');
  });

  it('checks the title, then the files, before any request', async () => {
    const router = fetchRouter({ 'GET /api/assignments': () => [200, []] });
    const dialog = await open();
    fireEvent.change(within(dialog).getByLabelText('제목'), { target: { value: '   ' } });
    fireEvent.click(within(dialog).getByRole('button', { name: '바로 배포' }));
    await act(async () => {}); // the refused press has ended
    fireEvent.change(within(dialog).getByLabelText('제목'), { target: { value: '과제' } });
    fireEvent.click(within(dialog).getByRole('button', { name: '바로 배포' }));
    expect(toasts).toEqual([
      ['warning', '제목을 입력하세요.'],
      ['warning', '과제 파일을 선택하세요.'],
    ]);
    expect(router.requests).toHaveLength(1);
  });

  it('keeps the earlier files when an upload fails, with the reply text', async () => {
    let n = 0;
    fetchRouter({
      'GET /api/assignments': () => [200, []],
      'POST /api/assignments/upload': () => (++n === 1 ? [200, upload('first.pdf')] : [413, { error: '용량 초과' }]),
    });
    const dialog = await open();
    choose(dialog, new File(['a'], 'first.pdf'));
    await within(dialog).findByText('first.pdf');
    choose(dialog, new File(['b'], 'big.mp4'));
    await waitFor(() => expect(toastTexts()).toContain('Wasabi 업로드 실패: {"error":"용량 초과"}'));
    within(dialog).getByText('first.pdf');
  });
});

describe('the growth-reward dialog', () => {
  const roster = [
    { id: 's3', number: 3, name: '박구름', grade: 3, class_num: 2 },
    { id: 's1', number: 1, name: '김하늘', grade: 3, class_num: 2 },
    { id: 's2', number: 2, name: '이바다', grade: 3, class_num: 2 },
  ];

  it('goes on past a student without a character and closes with the completion message', async () => {
    backend({ GetToken: '', GetLocalStudents: JSON.stringify(roster) });
    const router = fetchRouter({
      'GET /api/assignments': () => [200, []],
      'POST /api/derezor/growth/reward': (r) =>
        (r.body as { student_id: string }).student_id === 's2' ? [400, { error: 'student_has_no_character' }] : [200, {}],
    });
    render(<AssignmentsPage user={teacher} scope="assessment" />);
    fireEvent.click(await screen.findByRole('button', { name: '보상하기' }));
    const dialog = screen.getByRole('dialog', { name: '성장 보상하기' });
    await within(dialog).findByText('김하늘');
    expect(within(dialog).getAllByText(/^\d+번$/).map((e) => e.textContent)).toEqual(['1번', '2번', '3번']);
    fireEvent.click(within(dialog).getByRole('button', { name: '전체 선택' }));
    within(dialog).getByRole('button', { name: '전체 해제' });
    fireEvent.click(within(dialog).getByRole('button', { name: '-10' }));
    fireEvent.click(within(dialog).getByRole('button', { name: '점수 반영' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(toastTexts()).toEqual(['이바다 학생이 아직 캐릭터를 선택하지 않았습니다.', '보상 점수 조정이 완료되었습니다.']);
    expect(router.sent('POST', '/api/derezor/growth/reward').map((r) => r.body)).toEqual(
      ['s1', 's2', 's3'].map((id) => {
        const s = roster.find((x) => x.id === id)!;
        return { student_id: id, student_name: s.name, grade: 3, class_num: 2, number: s.number, delta: -10, reason: '평가 활동 보상' };
      }),
    );
  });

  it.each([
    ['nobody chosen', false, '10', '점수를 조정할 학생을 선택하세요.'],
    ['a zero delta', true, '0', '0이 아닌 점수를 입력하세요.'],
    ['a delta that is no number', true, '', '0이 아닌 점수를 입력하세요.'],
  ])('warns on %s without sending', async (_name, pick, delta, message) => {
    backend({ GetToken: '', GetLocalStudents: JSON.stringify(roster) });
    const router = fetchRouter({ 'GET /api/assignments': () => [200, []] });
    render(<AssignmentsPage user={teacher} scope="assignment" />);
    fireEvent.click(await screen.findByRole('button', { name: '보상하기' }));
    const dialog = screen.getByRole('dialog', { name: '성장 보상하기' });
    await within(dialog).findByText('김하늘');
    expect(within(dialog).getByLabelText('사유')).toHaveProperty('value', '과제 활동 보상');
    if (pick) fireEvent.click(within(dialog).getByRole('checkbox', { name: /김하늘/ }));
    fireEvent.change(within(dialog).getByLabelText('점수 조정'), { target: { value: delta } });
    fireEvent.click(within(dialog).getByRole('button', { name: '점수 반영' }));
    expect(toastTexts()).toEqual([message]);
    expect(router.sent('POST', '/api/derezor/growth/reward')).toHaveLength(0);
  });

  it('asks a subject teacher to choose a class and lists nobody until then', async () => {
    backend({ GetToken: '', GetLocalStudents: JSON.stringify(roster) });
    fetchRouter({ 'GET /api/assignments': () => [200, []] });
    render(<AssignmentsPage user={{ name: '최전담', position: '전담' }} scope="assignment" />);
    fireEvent.click(await screen.findByRole('button', { name: '보상하기' }));
    const dialog = screen.getByRole('dialog', { name: '성장 보상하기' });
    within(dialog).getByText('💡 전담 교사는 보상할 학년과 반을 선택해주세요.');
    within(dialog).getByText('학생 명단이 없습니다.');
    fireEvent.change(within(dialog).getByLabelText('학년'), { target: { value: '3' } });
    fireEvent.change(within(dialog).getByLabelText('반'), { target: { value: '2' } });
    await within(dialog).findByText('김하늘');
    expect(within(dialog).queryByText(/전담 교사는/)).toBeNull();
  });
});
