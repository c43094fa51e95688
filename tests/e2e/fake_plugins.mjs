// The school server's plug-ins for end-to-end tests: home letters, votes with student
// submissions, student alerts and class-assignment sessions, kept in memory. `routes` plugs into
// the fake school server; `state` is what a test inspects.
const day = 86_400_000;
const iso = (offsetMs) => new Date(Date.now() + offsetMs).toISOString();
const json = (text) => JSON.parse(text || '{}');

export function fakePlugins({ me, users }) {
  const state = {
    votes: [
      {
        id: 1,
        title: '현장체험학습 장소 투표',
        content: '3학년 현장체험학습 장소를 골라 주세요.',
        target_roles: 'DEREZOR,STUDENT_3',
        options: JSON.stringify(['민속촌', '과학관', '기타 의견']),
        starts_at: iso(-day),
        ends_at: iso(3 * day),
        created_at: iso(-day),
        author_id: 'u-9',
        my_vote_option: null,
      },
    ],
    // Votes of others by vote id: option index per voter.
    others: { 1: [0, 1] },
    submissions: {
      1: [{ id: 31, option_idx: 0, extra_text: '', status: 'pending', user_name: '김하늘', user_grade: 3, user_class: 2, user_number: 7 }],
    },
    casts: [],
    letters: [],
    alerts: [],
    sessions: [],
  };

  const votePlugin = {};
  const voteRoutes = (id) => {
    votePlugin[`POST /api/plugins/schoolevents/votings/${id}/vote`] = ({ body }) => {
      const vote = state.votes.find((v) => v.id === id);
      const { option_idx, extra_text } = json(body);
      state.casts.push({ id, option_idx, extra_text });
      vote.my_vote_option = option_idx;
      vote.my_extra_text = extra_text;
      return [200, { ok: true }];
    };
    votePlugin[`GET /api/plugins/schoolevents/votings/${id}/stats`] = () => {
      const vote = state.votes.find((v) => v.id === id);
      const approved = (state.submissions[id] ?? []).filter((s) => s.status === 'approved');
      const picks = [...(state.others[id] ?? []), ...approved.map((s) => s.option_idx)];
      if (vote.my_vote_option !== null && vote.my_vote_option !== undefined) picks.push(vote.my_vote_option);
      const option_counts = {};
      for (const i of picks) option_counts[i] = (option_counts[i] ?? 0) + 1;
      const extra_texts = {};
      if (vote.my_extra_text) extra_texts[vote.my_vote_option] = [vote.my_extra_text];
      return [200, { total: picks.length, option_counts, extra_texts }];
    };
    votePlugin[`GET /api/plugins/schoolevents/votings/${id}/responses`] = () => [200, state.submissions[id] ?? null];
  };
  voteRoutes(1);
  voteRoutes(2);

  let nextId = 100;
  const routes = {
    'GET /api/core/users/me': () => [200, { id: me }],
    'GET /api/core/users': () => [200, { users }],
    'GET /api/plugins/schoolevents/votings': () => [200, state.votes],
    'POST /api/plugins/schoolevents/votings': ({ body }) => {
      state.votes.push({ ...json(body), id: 2, created_at: iso(0), author_id: me, my_vote_option: null });
      return [201, { id: 2 }];
    },
    ...votePlugin,
    'POST /api/plugins/schoolevents/responses/31/approve': () => {
      state.submissions[1][0].status = 'approved';
      return [200, { ok: true }];
    },
    'GET /api/plugins/gatong': () => [200, state.letters.length ? state.letters : null],
    'POST /api/plugins/gatong': ({ body }) => {
      state.letters.unshift({ ...json(body), id: ++nextId, created_at: iso(0) });
      return [201, { ok: true }];
    },
    'GET /api/plugins/studentalert': () => [200, state.alerts],
    'POST /api/plugins/studentalert': ({ body }) => {
      state.alerts.unshift({ ...json(body), id: ++nextId, created_at: iso(0), is_active: true });
      return [201, { ok: true }];
    },
    'GET /api/plugins/classmgmt/sessions': () => [200, state.sessions],
    'POST /api/plugins/classmgmt/sessions': ({ body }) => {
      state.sessions.push({ ...json(body), id: 1, status: 'collecting', created_at: iso(0) });
      return [201, { ok: true }];
    },
    'POST /api/plugins/classmgmt/sessions/1/auto-assign': () => [200, { suggestion: '1반: 김하늘, 박구름\n2반: 이바다, 최별' }],
  };
  return { state, routes };
}
