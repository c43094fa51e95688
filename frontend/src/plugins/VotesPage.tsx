import { useCallback, useEffect, useRef, useState } from 'react';
import { toast } from 'sonner';
import { apiFetch } from '../session/api';
import { useOneShot } from '../ui/useOneShot';
import { readSchoolUsers, type SchoolUser } from './audience';
import { plusDays, toLocalField } from './localTime';
import { pluginFetch, readList } from './pluginFetch';
import { usePluginList } from './usePluginList';
import { TallyDialog } from './TallyDialog';
import { VoteCard } from './VoteCard';
import { VoteForm } from './VoteForm';
import { isFreeText, newVoteBody, parseVoteOptions, voteState, type Submission, type Vote, type VoteDraft, type VoteStats } from './votes';
import './plugins.css';

export interface VotesPageProps {
  onVoteChange(): void;
}

const kVotings = '/api/plugins/schoolevents/votings';
const votePath = (id: Vote['id'], rest = '') => `${kVotings}/${encodeURIComponent(String(id))}${rest}`;

const emptyDraft = (start: string, end: string): VoteDraft => ({ title: '', content: '', audience: ['ALL'], options: ['', ''], start, end });
const draftFrom = (moment: Date) => emptyDraft(toLocalField(moment), toLocalField(plusDays(moment, 3)));

interface OpenTally {
  vote: Vote;
  stats: VoteStats;
}

export function VotesPage({ onVoteChange }: VotesPageProps) {
  const { items: votes, setItems: setVotes, firstLoad: loading, reload: loadVotes } = usePluginList<Vote>(kVotings, 'votes');
  const [users, setUsers] = useState<SchoolUser[]>([]);
  const [myId, setMyId] = useState<string | null>(null);
  const [formOpen, setFormOpen] = useState(false);
  const [draft, setDraft] = useState<VoteDraft>(() => draftFrom(new Date()));
  const [tally, setTally] = useState<OpenTally | null>(null);
  const [submissions, setSubmissions] = useState<Submission[]>([]);
  const [loadingSubmissions, setLoadingSubmissions] = useState(false);
  // Free texts by vote and option, kept while the page lives.
  const [extraTexts, setExtraTexts] = useState<Record<string, string>>({});
  // The last vote sent per vote id: leaving the field and pressing "의견 저장" would send it twice.
  const lastSent = useRef(new Map<string, { option: number; text: string }>());
  // Bumped whenever a tally is asked for or closed: a reply of an earlier one must not land in the
  // dialog now open, whose buttons would then act on another vote's submissions.
  const tallyRead = useRef(0);

  useEffect(() => {
    apiFetch('/api/core/users/me', { method: 'GET' })
      .then(async (response) => {
        if (!response.ok) throw new Error(`status ${response.status}`);
        const me = await response.json();
        if (me && me.id !== undefined && me.id !== null) setMyId(String(me.id));
      })
      .catch((err) => console.error('Failed to load own id:', err));
    apiFetch('/api/core/users?page_size=1000', { method: 'GET' })
      .then(async (response) => {
        if (!response.ok) throw new Error(`status ${response.status}`);
        setUsers(readSchoolUsers(await response.json()));
      })
      .catch((err) => console.error('Failed to load users:', err));
  }, []);

  const closeForm = () => {
    setFormOpen(false);
    setDraft((d) => emptyDraft(d.start, d.end));
  };

  const openVote = useOneShot(async () => {
    const built = newVoteBody(draft);
    if ('warning' in built) {
      toast.warning(built.warning);
      return;
    }
    try {
      const response = await pluginFetch(kVotings, 'POST', built.body);
      if (!response.ok) {
        toast.error('개설에 실패했습니다.');
        return;
      }
      toast.success('설문/투표가 개설되었습니다.');
      setFormOpen(false);
      setDraft(draftFrom(new Date()));
      void loadVotes();
      onVoteChange();
    } catch {
      toast.error('서버에 연결할 수 없습니다.');
    }
  });

  // One vote in flight at a time, on any card.
  const cast = useOneShot(async (vote: Vote, option: number, text: string) => {
    const key = String(vote.id);
    const before = lastSent.current.get(key);
    lastSent.current.set(key, { option, text });
    try {
      const response = await pluginFetch(votePath(vote.id, '/vote'), 'POST', { option_idx: option, extra_text: text });
      if (!response.ok) {
        lastSent.current.set(key, before ?? { option: -1, text: '' });
        toast.error('투표 참여 도중 오류가 발생했습니다.');
        return;
      }
      toast.success('투표가 반영되었습니다.');
      setVotes((list) => list.map((v) => (v.id === vote.id ? { ...v, my_vote_option: option, my_extra_text: text } : v)));
      onVoteChange();
    } catch {
      lastSent.current.set(key, before ?? { option: -1, text: '' });
      toast.error('오류 발생');
    }
  });

  const textKey = (vote: Vote, option: number) => `${vote.id}:${option}`;
  const extraText = (vote: Vote, option: number) => {
    const key = textKey(vote, option);
    if (key in extraTexts) return extraTexts[key];
    return vote.my_vote_option === option ? vote.my_extra_text ?? '' : '';
  };

  const pickOption = (vote: Vote, option: number) => {
    if (voteState(vote, new Date()) !== 'open') return;
    const text = parseVoteOptions(vote.options, true)[option] ?? '';
    if (isFreeText(text) && vote.my_vote_option === option) return;
    void cast.run(vote, option, '');
  };

  const saveExtraText = (vote: Vote, option: number) => {
    const text = extraText(vote, option);
    const last = lastSent.current.get(String(vote.id));
    if (last && last.option === option && last.text === text) return;
    void cast.run(vote, option, text);
  };

  const loadSubmissions = useCallback(async (vote: Vote, read: number) => {
    const current = () => read === tallyRead.current;
    setLoadingSubmissions(true);
    try {
      const response = await pluginFetch(votePath(vote.id, '/responses'));
      if (!response.ok) throw new Error(`status ${response.status}`);
      const list = await readList<Submission>(response);
      if (current()) setSubmissions(list);
    } catch (err) {
      console.error('Failed to load submissions:', err);
    } finally {
      if (current()) setLoadingSubmissions(false);
    }
  }, []);

  // The tally of a vote, or null after the failure has been told.
  const fetchStats = async (vote: Vote): Promise<VoteStats | null> => {
    try {
      const response = await pluginFetch(votePath(vote.id, '/stats'));
      if (!response.ok) {
        toast.error('통계 데이터를 불러올 수 없습니다');
        return null;
      }
      const stats = await response.json().catch(() => null);
      return stats && typeof stats === 'object' ? (stats as VoteStats) : {};
    } catch {
      toast.error('오류 발생');
      return null;
    }
  };

  const showTally = async (vote: Vote) => {
    const read = ++tallyRead.current;
    const stats = await fetchStats(vote);
    if (!stats || read !== tallyRead.current) return;
    setSubmissions([]);
    setTally({ vote, stats });
    void loadSubmissions(vote, read);
  };

  const closeTally = () => {
    tallyRead.current += 1;
    setTally(null);
    setSubmissions([]);
    setLoadingSubmissions(false);
  };

  // Taken when a decision is pressed: its reply may come after this tally closed and another
  // opened, and its reloads must land only in the tally it was made in.
  const decisionFollowUp = () => {
    if (!tally) return async () => {};
    const { vote } = tally;
    const read = tallyRead.current;
    return async () => {
      if (read !== tallyRead.current) return;
      await loadSubmissions(vote, read);
      if (read !== tallyRead.current) return;
      const stats = await fetchStats(vote);
      if (stats && read === tallyRead.current) setTally((t) => (t && t.vote.id === vote.id ? { vote, stats } : t));
    };
  };

  const remove = useOneShot(async (vote: Vote) => {
    if (!window.confirm(`'${vote.title}' 설문/투표를 삭제하시겠습니까? 관련된 모든 데이터가 삭제됩니다.`)) return;
    try {
      const response = await pluginFetch(votePath(vote.id), 'DELETE');
      if (!response.ok) {
        toast.error('삭제 권한이 없거나 실패했습니다.');
        return;
      }
      toast.success('투표/설문이 삭제되었습니다.');
      setVotes((list) => list.filter((v) => v.id !== vote.id));
    } catch {
      toast.error('오류 발생');
    }
  });

  const now = new Date();
  return (
    <div className="ui-stack plugin-page">
      <div className="ui-page-head plugin-page-head">
        <h2 className="ui-heading">진행 중인 투표/설문</h2>
        <button type="button" className="btn-primary" onClick={() => setFormOpen(true)}>
          새 투표/설문 개설
        </button>
      </div>
      {loading ? (
        <p className="empty-state plugin-empty">목록 불러오는 중...</p>
      ) : votes.length === 0 ? (
        <div className="empty-state plugin-empty">
          <p>개설된 투표/설문이 없습니다.</p>
          <button type="button" className="btn-secondary" onClick={() => setFormOpen(true)}>
            첫 투표/설문 개설하기
          </button>
        </div>
      ) : (
        <ul className="ui-stack ui-plain-list plugin-cards">
          {votes.map((vote) => (
            <VoteCard
              key={vote.id}
              vote={vote}
              users={users}
              now={now}
              canDelete={voteState(vote, now) === 'ended' && myId !== null && String(vote.author_id ?? '') === myId}
              extraText={(i) => extraText(vote, i)}
              onExtraTextChange={(i, text) => setExtraTexts((t) => ({ ...t, [textKey(vote, i)]: text }))}
              onPickOption={(i) => pickOption(vote, i)}
              onSaveExtraText={(i) => saveExtraText(vote, i)}
              onShowTally={() => void showTally(vote)}
              sending={cast.running}
              deleting={remove.running}
              onDelete={() => void remove.run(vote)}
            />
          ))}
        </ul>
      )}
      {formOpen && (
        <VoteForm draft={draft} users={users} sending={openVote.running} onChange={setDraft} onSubmit={() => void openVote.run()} onClose={closeForm} />
      )}
      {tally && (
        <TallyDialog
          vote={tally.vote}
          stats={tally.stats}
          submissions={submissions}
          loadingSubmissions={loadingSubmissions}
          onDecision={decisionFollowUp}
          onClose={closeTally}
        />
      )}
    </div>
  );
}
