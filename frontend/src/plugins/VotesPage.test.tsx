import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fetchRouter, type Route } from '../testing/fetchRouter';
import { backend, resetBackend } from '../testing/recordingBackend';
import { toasts } from '../testing/toastRecorder';
import type { Vote } from './votes';
import { VotesPage } from './VotesPage';

vi.mock('sonner', async () => (await import('../testing/toastRecorder')).sonnerModule);

const kBase = '/bridge/relay/school/api/plugins/schoolevents';
const users = [
  { id: 't1', name: '한교사', role: 'derezor', department: '교무부' },
  { id: 's1', name: '김하늘', role: 'student', grade: 3, class_num: 2, number: 7 },
  { id: 's2', name: '이바다', role: 'student', grade: 3, class_num: 1, number: 3 },
];

// Today 2026-05-10 12:00 in Seoul.
const kNow = new Date('2026-05-10T03:00:00.000Z');
const open = (fields: Partial<Vote>): Vote => ({
  id: 1,
  title: '연수 의견',
  content: '자유롭게',
  target_roles: 'STUDENT_3_2,USER_gone',
  options: '["1안 동의","기타 의견"]',
  starts_at: '2026-05-09T00:00:00Z',
  ends_at: '2026-05-12T00:00:00Z',
  author_id: 't1',
  my_vote_option: null,
  ...fields,
});

function school(votes: Vote[], extra: Record<string, Route> = {}) {
  return fetchRouter({
    'GET /api/core/users/me': () => [200, { id: 't1' }],
    'GET /api/core/users?page_size=1000': () => [200, { users }],
    'GET /api/plugins/schoolevents/votings': () => [200, votes],
    ...extra,
  });
}

const votesSent = (router: ReturnType<typeof school>, id = 1) =>
  router.requests.filter((r) => r.method === 'POST' && r.path === `/api/plugins/schoolevents/votings/${id}/vote`).map((r) => r.body);

beforeEach(() => {
  resetBackend();
  backend({ GetToken: '' });
  localStorage.clear();
  toasts.length = 0;
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(kNow);
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe('votes page list', () => {
  it('loads its id, list and users once, with the header rule of each kind of request', async () => {
    const router = school([open({})]);
    render(<VotesPage onVoteChange={() => {}} />);
    screen.getByText('목록 불러오는 중...');
    await screen.findByText('연수 의견');
    const paths = router.requests.map((r) => r.path).sort();
    expect(paths).toEqual(['/api/core/users/me', '/api/core/users?page_size=1000', '/api/plugins/schoolevents/votings']);
    const list = router.sent('GET', '/api/plugins/schoolevents/votings')[0];
    expect(list.url).toBe(`${kBase}/votings`);
    // "Bearer " with the empty token; the header value loses its trailing blank on the way.
    expect(list.headers.get('Authorization')).toBe('Bearer');
    expect(router.sent('GET', '/api/core/users/me')[0].headers.has('Authorization')).toBe(false);
  });

  it('shows the short audience chips, the state and the delete button only for an ended vote of its own', async () => {
    school([
      open({ id: 1, title: '진행 투표' }),
      open({ id: 2, title: '대기 투표', starts_at: '2026-05-11T00:00:00Z', target_roles: 'ALL' }),
      open({ id: 3, title: '끝난 내 투표', ends_at: '2026-05-09T12:00:00Z' }),
      open({ id: 4, title: '끝난 남의 투표', ends_at: '2026-05-09T12:00:00Z', author_id: 't9' }),
    ]);
    render(<VotesPage onVoteChange={() => {}} />);
    const card = (title: string) => screen.getByText(title).closest('li') as HTMLElement;
    await screen.findByText('진행 투표');
    await waitFor(() => within(card('진행 투표')).getByText('학생 3-2'));
    within(card('진행 투표')).getByText('개별 사용자');
    within(card('진행 투표')).getByText('진행 중');
    within(card('대기 투표')).getByText('진행 대기');
    expect(within(card('대기 투표')).queryByText('ALL')).toBeNull();
    within(card('끝난 내 투표')).getByText('종료됨');
    await waitFor(() => expect(within(card('끝난 내 투표')).queryByTitle('설문 삭제')).toBeTruthy());
    expect(within(card('끝난 남의 투표')).queryByTitle('설문 삭제')).toBeNull();
    expect(within(card('진행 투표')).queryByTitle('설문 삭제')).toBeNull();
  });
});

describe('voting', () => {
  it('follows the free-text rules and sends a saved opinion once', async () => {
    const router = school([open({})], { 'POST /api/plugins/schoolevents/votings/1/vote': () => [200, { ok: true }] });
    const onVoteChange = vi.fn();
    render(<VotesPage onVoteChange={onVoteChange} />);
    await screen.findByText('연수 의견');

    // An ordinary option sends again when clicked again.
    fireEvent.click(screen.getByRole('button', { name: /1안 동의/ }));
    await waitFor(() => expect(votesSent(router)).toHaveLength(1));
    await screen.findByText('내 선택');
    fireEvent.click(screen.getByRole('button', { name: /1안 동의/ }));
    await waitFor(() => expect(votesSent(router)).toHaveLength(2));

    fireEvent.click(screen.getByRole('button', { name: /기타 의견/ }));
    const field = await screen.findByPlaceholderText('추가 의견을 입력 후 저장 버튼을 누르세요...');
    // The chosen free-text option sends nothing when clicked.
    fireEvent.click(screen.getByRole('button', { name: /기타 의견/ }));
    fireEvent.change(field, { target: { value: '연수 시간 조정' } });
    // Pressing the button leaves the field first.
    fireEvent.blur(field);
    fireEvent.click(screen.getByRole('button', { name: '의견 저장' }));
    await waitFor(() => expect(votesSent(router)).toHaveLength(4));
    await new Promise((r) => setTimeout(r, 20));

    expect(votesSent(router)).toEqual([
      { option_idx: 0, extra_text: '' },
      { option_idx: 0, extra_text: '' },
      { option_idx: 1, extra_text: '' },
      { option_idx: 1, extra_text: '연수 시간 조정' },
    ]);
    expect(toasts.filter(([, t]) => t === '투표가 반영되었습니다.')).toHaveLength(4);
    expect(onVoteChange).toHaveBeenCalledTimes(4);
    expect(votesSent(router).length).toBe(4);
  });

  it('sends a changed opinion again and retries one that failed', async () => {
    let fail = true;
    const router = school([open({ my_vote_option: 1, my_extra_text: '처음 의견' })], {
      'POST /api/plugins/schoolevents/votings/1/vote': () => (fail ? [500, { error: 'x' }] : [200, {}]),
    });
    render(<VotesPage onVoteChange={() => {}} />);
    const field = await screen.findByDisplayValue('처음 의견');
    fireEvent.change(field, { target: { value: '바뀐 의견' } });
    fireEvent.click(screen.getByRole('button', { name: '의견 저장' }));
    await waitFor(() => expect(toasts).toContainEqual(['error', '투표 참여 도중 오류가 발생했습니다.']));
    fail = false;
    fireEvent.click(screen.getByRole('button', { name: '의견 저장' }));
    await waitFor(() => expect(toasts).toContainEqual(['success', '투표가 반영되었습니다.']));
    expect(votesSent(router)).toEqual([
      { option_idx: 1, extra_text: '바뀐 의견' },
      { option_idx: 1, extra_text: '바뀐 의견' },
    ]);
  });

  it('ignores clicks on the options of a waiting vote', async () => {
    const router = school([open({ starts_at: '2026-05-11T00:00:00Z' })]);
    render(<VotesPage onVoteChange={() => {}} />);
    await screen.findByText('연수 의견');
    fireEvent.click(screen.getByRole('button', { name: /1안 동의/ }));
    await new Promise((r) => setTimeout(r, 20));
    expect(votesSent(router)).toHaveLength(0);
  });
});

describe('tally', () => {
  const submissions = [
    { id: 11, option_idx: 1, extra_text: '토요일은 어려워요', status: 'pending', user_name: '김하늘', user_grade: 3, user_class: 2, user_number: 7 },
    { id: 12, option_idx: 5, status: 'rejected', rejection_reason: '중복 제출', user_name: '', user_grade: 0, user_number: 0 },
  ];

  it('approves a submission, then reloads the submissions and then the tally', async () => {
    let approved = false;
    const router = school([open({})], {
      'GET /api/plugins/schoolevents/votings/1/stats': () => [
        200,
        { total: approved ? 3 : 2, option_counts: approved ? { '0': 1, '1': 2 } : { '0': 1, '1': 1 }, extra_texts: { '1': ['토요일은 어려워요'] } },
      ],
      'GET /api/plugins/schoolevents/votings/1/responses': () => [200, approved ? [{ ...submissions[0], status: 'approved' }] : submissions],
      'POST /api/plugins/schoolevents/responses/11/approve': () => {
        approved = true;
        return [200, {}];
      },
    });
    render(<VotesPage onVoteChange={() => {}} />);
    fireEvent.click(await screen.findByRole('button', { name: '투표 통계 보기' }));
    const dialog = await screen.findByRole('dialog');
    within(dialog).getByText('총 투표수: 2 표');
    // Tied leaders both carry the star.
    expect(within(dialog).getAllByRole('img', { name: '최다' })).toHaveLength(2);
    expect(within(dialog).getAllByText('1표 (50.0%)')).toHaveLength(2);
    fireEvent.click(await within(dialog).findByRole('tab', { name: '학생 제출 승인 (2명)' }));
    within(dialog).getByText('3학년 2반 7번 김하늘');
    within(dialog).getByText('선택 항목: 옵션 5');
    within(dialog).getByText('반려 사유: 중복 제출');

    const before = router.requests.length;
    fireEvent.click(within(dialog).getAllByRole('button', { name: '승인' })[0]);
    await waitFor(() => within(dialog).getByText('총 투표수: 3 표'));
    expect(router.requests.slice(before).map((r) => `${r.method} ${r.path}`)).toEqual([
      'POST /api/plugins/schoolevents/responses/11/approve',
      'GET /api/plugins/schoolevents/votings/1/responses',
      'GET /api/plugins/schoolevents/votings/1/stats',
    ]);
    const approve = router.requests[before];
    expect(approve.headers.has('Content-Type')).toBe(false);
    expect(approve.headers.get('Authorization')).toBe('Bearer');
    expect(toasts).toContainEqual(['success', '제출이 승인되었습니다.']);
  });

  it('asks a reason before rejecting and sends it as typed', async () => {
    const router = school([open({})], {
      'GET /api/plugins/schoolevents/votings/1/stats': () => [200, { total: 0, option_counts: {}, extra_texts: {} }],
      'GET /api/plugins/schoolevents/votings/1/responses': () => [200, submissions],
      'POST /api/plugins/schoolevents/responses/11/reject': () => [200, {}],
    });
    render(<VotesPage onVoteChange={() => {}} />);
    fireEvent.click(await screen.findByRole('button', { name: '투표 통계 보기' }));
    fireEvent.click(await screen.findByRole('tab', { name: '학생 제출 승인 (2명)' }));
    fireEvent.click(screen.getAllByRole('button', { name: '반려' })[0]);
    await screen.findByText('김하늘 학생의 투표/설문 제출을 반려합니다. 사유를 아래에 입력해주세요:');
    fireEvent.change(screen.getByLabelText('반려 사유'), { target: { value: '   ' } });
    fireEvent.click(screen.getByRole('button', { name: '반려 확정' }));
    expect(toasts).toContainEqual(['warning', '반려 사유를 입력해주세요.']);
    await act(async () => {}); // the refused press has ended
    fireEvent.change(screen.getByLabelText('반려 사유'), { target: { value: ' 다시 제출해 주세요 ' } });
    fireEvent.click(screen.getByRole('button', { name: '반려 확정' }));
    await waitFor(() => expect(toasts).toContainEqual(['success', '제출이 반려되었습니다.']));
    expect(router.sent('POST', '/api/plugins/schoolevents/responses/11/reject')[0].body).toEqual({ reason: ' 다시 제출해 주세요 ' });
    await waitFor(() => expect(screen.queryByText(/사유를 아래에 입력해주세요/)).toBeNull());
  });

  it('stays closed when the tally is refused', async () => {
    school([open({})], { 'GET /api/plugins/schoolevents/votings/1/stats': () => [403, { error: 'no' }] });
    render(<VotesPage onVoteChange={() => {}} />);
    fireEvent.click(await screen.findByRole('button', { name: '투표 통계 보기' }));
    await waitFor(() => expect(toasts).toContainEqual(['error', '통계 데이터를 불러올 수 없습니다']));
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('opening a vote', () => {
  it('fills the teacher template, widens an emptied audience to everyone and sends the body', async () => {
    const router = school([], { 'POST /api/plugins/schoolevents/votings': () => [201, { id: 9 }] });
    const onVoteChange = vi.fn();
    render(<VotesPage onVoteChange={onVoteChange} />);
    fireEvent.click(await screen.findByRole('button', { name: '첫 투표/설문 개설하기' }));
    const form = screen.getByRole('dialog');
    within(form).getByText('전체 (교직원·학생·학부모)');
    expect(within(form).getByLabelText('투표 시작')).toHaveProperty('value', '2026-05-10T12:00');
    expect(within(form).getByLabelText('투표 마감')).toHaveProperty('value', '2026-05-13T12:00');
    fireEvent.click(within(form).getByRole('button', { name: '교사 설문' }));
    within(form).getByText('교직원 전체');
    fireEvent.click(within(form).getByRole('button', { name: '교직원 전체 제외' }));
    within(form).getByText('전체 (교직원·학생·학부모)');
    fireEvent.click(within(form).getByRole('button', { name: '항목 한 칸 더 추가' }));
    expect(within(form).getAllByTitle('항목 삭제')).toHaveLength(4);
    fireEvent.click(within(form).getByRole('button', { name: '개설 완료' }));

    await waitFor(() => expect(toasts).toContainEqual(['success', '설문/투표가 개설되었습니다.']));
    const sent = router.sent('POST', '/api/plugins/schoolevents/votings')[0];
    expect(sent.headers.get('Content-Type')).toBe('application/json');
    expect(sent.body).toEqual({
      title: '교직원 회의 안건(연수) 의견 수렴',
      content: '선생님들의 원활한 연수 진행을 위해 사전 의견을 수렴하고자 합니다. 자유롭게 선택해 주십시오.',
      target_roles: 'ALL',
      options: '["1안 동의","2안 동의","기타 의견"]',
      starts_at: '2026-05-10T03:00:00.000Z',
      ends_at: '2026-05-13T03:00:00.000Z',
    });
    expect(onVoteChange).toHaveBeenCalledTimes(1);
    await waitFor(() => expect(router.sent('GET', '/api/plugins/schoolevents/votings')).toHaveLength(2));
  });

  it('applies the audience picked in the picker as long chips', async () => {
    school([]);
    render(<VotesPage onVoteChange={() => {}} />);
    await screen.findByText('개설된 투표/설문이 없습니다.');
    fireEvent.click(screen.getByRole('button', { name: '새 투표/설문 개설' }));
    await waitFor(() => screen.getByRole('button', { name: '대상 상세 설정하기' }));
    // The user list arrives with the page.
    await new Promise((r) => setTimeout(r, 20));
    fireEvent.click(screen.getByRole('button', { name: '대상 상세 설정하기' }));
    const picker = screen.getByRole('dialog', { name: '설문 대상 상세 선택' });
    // Opened on "ALL": everyone is selected.
    within(picker).getByRole('button', { name: '확인 및 적용 (3명)' });
    fireEvent.click(within(picker).getByRole('checkbox', { name: '교직원' }));
    // A click beside a group's box opens the group.
    fireEvent.click(within(picker).getByText('3학년'));
    fireEvent.click(within(picker).getByText('1반'));
    fireEvent.click(within(picker).getByLabelText(/이바다/));
    fireEvent.click(within(picker).getByRole('button', { name: '확인 및 적용 (1명)' }));
    expect(screen.queryByRole('dialog', { name: '설문 대상 상세 선택' })).toBeNull();
    screen.getByText('학생 3학년 2반');

    // Escape closes only the dialog on top.
    fireEvent.click(screen.getByRole('button', { name: '대상 상세 설정하기' }));
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByRole('dialog', { name: '설문 대상 상세 선택' })).toBeNull();
    screen.getByRole('dialog', { name: '새 투표/설문 개설' });
  });
});
