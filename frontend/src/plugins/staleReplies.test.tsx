// A slow reply lands only where it belongs: the tally now open, the category now shown.
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fetchRouter, type Route } from '../testing/fetchRouter';
import { backend, resetBackend } from '../testing/recordingBackend';
import { InventoryPage } from './InventoryPage';
import { VotesPage } from './VotesPage';

vi.mock('sonner', async () => (await import('../testing/toastRecorder')).sonnerModule);

// A route whose reply waits until the test lets it go.
function held(reply: [number, unknown]) {
  let release!: () => void;
  const gate = new Promise<void>((resolve) => {
    release = resolve;
  });
  const route: Route = async () => {
    await gate;
    return reply;
  };
  return { route, release };
}

const settle = () =>
  act(async () => {
    await new Promise((r) => setTimeout(r, 20));
  });

beforeEach(() => {
  resetBackend();
  backend({ GetToken: '' });
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

const kVotes = '/api/plugins/schoolevents/votings';
const farAhead = new Date(Date.now() + 30 * 86_400_000).toISOString();
const vote = (id: number, title: string) => ({
  id, title, content: '', target_roles: 'ALL', options: '["찬성","반대"]', starts_at: '2020-01-01T00:00:00Z', ends_at: farAhead, my_vote_option: null,
});
const submission = (id: number, name: string) => ({ id, option_idx: 0, status: 'pending', user_name: name, user_grade: 0, user_number: 0 });
const stats = { total: 1, option_counts: { 0: 1 }, extra_texts: {} };

// Votes 1 and 2 with their tallies; `routes` gives the submissions and the rest.
const twoVotes = (routes: Record<string, Route>) =>
  fetchRouter({
    'GET /api/core/users/me': () => [200, { id: 't1' }],
    'GET /api/core/users?page_size=1000': () => [200, { users: [] }],
    [`GET ${kVotes}`]: () => [200, [vote(1, '소풍 장소'), vote(2, '급식 메뉴')]],
    [`GET ${kVotes}/1/stats`]: () => [200, stats],
    [`GET ${kVotes}/2/stats`]: () => [200, stats],
    ...routes,
  });

describe('the tally dialog', () => {
  it('keeps the submissions of the vote it shows when an earlier vote\'s reply comes late', async () => {
    const firstSubmissions = held([200, [submission(11, '첫투표학생')]]);
    const router = twoVotes({
      [`GET ${kVotes}/1/responses`]: firstSubmissions.route,
      [`GET ${kVotes}/2/responses`]: () => [200, [submission(21, '둘째투표학생')]],
      'POST /api/plugins/schoolevents/responses/21/approve': () => [200, {}],
    });
    render(<VotesPage onVoteChange={() => {}} />);
    const [first, second] = await screen.findAllByRole('button', { name: '투표 통계 보기' });
    fireEvent.click(first);
    await screen.findByText(/소풍 장소/);
    fireEvent.click(screen.getAllByRole('button', { name: '닫기' }).at(-1)!);
    fireEvent.click(second);
    const dialog = await screen.findByRole('dialog', { name: /급식 메뉴/ });
    fireEvent.click(within(dialog).getByRole('tab', { name: /학생 제출 승인/ }));
    await within(dialog).findByText('둘째투표학생');

    firstSubmissions.release();
    await settle();
    expect(within(dialog).queryByText('첫투표학생')).toBeNull();
    within(dialog).getByRole('tab', { name: '학생 제출 승인 (1명)' });
    fireEvent.click(within(dialog).getByRole('button', { name: '승인' }));
    await settle();
    expect(router.requests.filter((r) => r.method === 'POST').map((r) => r.path)).toEqual(['/api/plugins/schoolevents/responses/21/approve']);
  });

  it('does not open an earlier vote\'s tally over the one asked for last', async () => {
    const firstStats = held([200, stats]);
    fetchRouter({
      'GET /api/core/users/me': () => [200, { id: 't1' }],
      'GET /api/core/users?page_size=1000': () => [200, { users: [] }],
      [`GET ${kVotes}`]: () => [200, [vote(1, '소풍 장소'), vote(2, '급식 메뉴')]],
      [`GET ${kVotes}/1/stats`]: firstStats.route,
      [`GET ${kVotes}/2/stats`]: () => [200, stats],
      [`GET ${kVotes}/1/responses`]: () => [200, []],
      [`GET ${kVotes}/2/responses`]: () => [200, []],
    });
    render(<VotesPage onVoteChange={() => {}} />);
    const [first, second] = await screen.findAllByRole('button', { name: '투표 통계 보기' });
    fireEvent.click(first);
    fireEvent.click(second);
    await screen.findByRole('dialog', { name: /급식 메뉴/ });
    firstStats.release();
    await settle();
    expect(screen.getAllByRole('dialog')).toHaveLength(1);
    expect(screen.queryByRole('dialog', { name: /소풍 장소/ })).toBeNull();
  });
});

describe('a decision whose reply comes after its tally closed', () => {
  const decide: Record<string, (dialog: HTMLElement) => Promise<void>> = {
    approve: async (dialog) => {
      fireEvent.click(within(dialog).getByRole('button', { name: '승인' }));
    },
    reject: async (dialog) => {
      fireEvent.click(within(dialog).getByRole('button', { name: '반려' }));
      fireEvent.change(await screen.findByLabelText('반려 사유'), { target: { value: '다시 제출' } });
      fireEvent.click(screen.getByRole('button', { name: '반려 확정' }));
    },
  };

  it.each(Object.keys(decide))('%s: the next tally opened keeps its own submissions', async (kind) => {
    const reply = held([200, {}]);
    const router = twoVotes({
      [`GET ${kVotes}/1/responses`]: () => [200, [submission(11, '김하늘')]],
      [`GET ${kVotes}/2/responses`]: () => [200, [submission(21, '이바다')]],
      [`POST /api/plugins/schoolevents/responses/11/${kind}`]: reply.route,
    });
    render(<VotesPage onVoteChange={() => {}} />);
    const [first, second] = await screen.findAllByRole('button', { name: '투표 통계 보기' });
    fireEvent.click(first);
    const one = await screen.findByRole('dialog', { name: /소풍 장소/ });
    fireEvent.click(within(one).getByRole('tab', { name: /학생 제출 승인/ }));
    await within(one).findByText(/김하늘/);
    await decide[kind](one);
    await settle();
    if (kind === 'reject') fireEvent.click(screen.getByRole('button', { name: '취소' }));
    fireEvent.click(within(one).getAllByRole('button', { name: '닫기' }).at(-1)!);
    fireEvent.click(second);
    const two = await screen.findByRole('dialog', { name: /급식 메뉴/ });
    fireEvent.click(within(two).getByRole('tab', { name: /학생 제출 승인/ }));
    await within(two).findByText(/이바다/);

    reply.release();
    await settle();
    expect(within(two).queryByText(/김하늘/)).toBeNull();
    within(two).getByText(/이바다/);
    expect(router.sent('GET', `${kVotes}/1/responses`)).toHaveLength(1);
    expect(router.sent('GET', `${kVotes}/1/stats`)).toHaveLength(1);
  });
});

describe('the inventory page', () => {
  it('shows the category it is on when the list of the one left behind answers late', async () => {
    const supplies = held([200, [{ id: 's1', name: '색종이', item_type: 'consumable', total_quantity: 10, current_quantity: 10 }]]);
    fetchRouter({
      'GET /api/core/inventory?category=schoolsupplies': supplies.route,
      'GET /api/core/inventory?category=peequipment': () => [200, [{ id: 'b1', name: '축구공', item_type: 'rental', total_quantity: 5, current_quantity: 5 }]],
    });
    const user = { name: '김민수', role: 'derezor' };
    const { rerender } = render(<InventoryPage user={user} category="schoolsupplies" title="학교 준비물 관리" />);
    // The layout keeps the same page when the teacher moves to the other category.
    rerender(<InventoryPage user={user} category="peequipment" title="체육 교구 관리" />);
    await screen.findByText('축구공');
    supplies.release();
    await settle();
    screen.getByText('축구공');
    expect(screen.queryByText('색종이')).toBeNull();
  });
});
