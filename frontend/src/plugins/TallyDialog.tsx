import { useState } from 'react';
import { badgeClass } from './badgeTone';
import { toast } from 'sonner';
import { useOneShot } from '../ui/useOneShot';
import { PluginDialog } from './PluginDialog';
import { pluginFetch } from './pluginFetch';
import {
  kStatusLabels,
  optionText,
  parseVoteOptions,
  percentText,
  submitterLine,
  tallyLines,
  type Submission,
  type Vote,
  type VoteStats,
} from './votes';

export interface TallyDialogProps {
  vote: Vote;
  stats: VoteStats;
  submissions: Submission[];
  loadingSubmissions: boolean;
  // Called as a decision is pressed; what it gives reloads that tally (submissions first, then
  // the tally) once the decision went through, even if this dialog has closed by then.
  onDecision(): () => Promise<void>;
  onClose(): void;
}

const kResponsesPath = '/api/plugins/schoolevents/responses';
const kStatusTones: Record<string, string> = { approved: 'active', rejected: 'danger' };

export function TallyDialog({ vote, stats, submissions, loadingSubmissions, onDecision, onClose }: TallyDialogProps) {
  const [tab, setTab] = useState<'results' | 'submissions'>('results');
  const [rejecting, setRejecting] = useState<Submission | null>(null);
  const [reason, setReason] = useState('');
  const options = parseVoteOptions(vote.options, false);
  const lines = tallyLines(options, stats);
  const total = typeof stats.total === 'number' ? stats.total : 0;

  const approve = useOneShot(async (s: Submission) => {
    const decided = onDecision();
    try {
      const response = await pluginFetch(`${kResponsesPath}/${encodeURIComponent(String(s.id))}/approve`, 'POST');
      if (!response.ok) {
        toast.error('승인 처리에 실패했습니다.');
        return;
      }
      toast.success('제출이 승인되었습니다.');
      await decided();
    } catch {
      toast.error('네트워크 오류');
    }
  });

  const closeReject = () => {
    setRejecting(null);
    setReason('');
  };

  const reject = useOneShot(async () => {
    if (!rejecting) return;
    if (reason.trim() === '') {
      toast.warning('반려 사유를 입력해주세요.');
      return;
    }
    const decided = onDecision();
    try {
      const response = await pluginFetch(`${kResponsesPath}/${encodeURIComponent(String(rejecting.id))}/reject`, 'POST', { reason });
      if (!response.ok) {
        toast.error('반려 처리에 실패했습니다.');
        return;
      }
      toast.success('제출이 반려되었습니다.');
      closeReject();
      await decided();
    } catch {
      toast.error('네트워크 오류');
    }
  });

  return (
    <PluginDialog
      className="tally-dialog"
      onClose={onClose}
      title={
        <>
          [설문/투표 관리] {vote.title}
          <small className="tally-total">총 투표수: {total} 표</small>
        </>
      }
    >
      <div className="ui-tabs plugin-tabs" role="tablist">
        <button type="button" role="tab" aria-selected={tab === 'results'} onClick={() => setTab('results')}>
          집계 결과
        </button>
        <button type="button" role="tab" aria-selected={tab === 'submissions'} onClick={() => setTab('submissions')}>
          학생 제출 승인 ({submissions.length}명)
        </button>
      </div>
      {tab === 'results' ? (
        <ul className="ui-stack ui-plain-list tally-lines">
          {lines.map((line, i) => (
            <li key={i} className={line.leads ? 'tally-lead' : undefined}>
              <div className="tally-line-text">
                <span>
                  {line.leads && <i className="fi fi-sr-star" role="img" aria-label="최다" />} {line.text}
                </span>
                <span>
                  {line.count}표 {percentText(line.percent)}
                </span>
              </div>
              <div className="tally-bar">
                <div style={{ width: `${line.percent}%` }} />
              </div>
              {line.extras.length > 0 && (
                <div className="tally-extras">
                  <strong>제출된 추가 의견</strong>
                  <ul>
                    {line.extras.map((text, j) => (
                      <li key={j}>{text}</li>
                    ))}
                  </ul>
                </div>
              )}
            </li>
          ))}
        </ul>
      ) : loadingSubmissions ? (
        <p className="empty-state plugin-empty">불러오는 중...</p>
      ) : submissions.length === 0 ? (
        <p className="empty-state plugin-empty">제출된 학생 투표/설문이 없습니다.</p>
      ) : (
        <ul className="ui-stack ui-plain-list submission-list">
          {submissions.map((s) => (
            <li key={s.id} className="ui-card submission">
              <div className="ui-page-head submission-head">
                <strong>{submitterLine(s)}</strong>
                <span className={`${badgeClass(kStatusTones[s.status] ?? '')} plugin-badge submission-${s.status}`}>{kStatusLabels[s.status] ?? s.status}</span>
              </div>
              <p>선택 항목: {optionText(options, s.option_idx)}</p>
              {s.extra_text && <p>추가 의견: {s.extra_text}</p>}
              {s.status === 'rejected' && <p>반려 사유: {s.rejection_reason ?? ''}</p>}
              <div className="ui-row submission-buttons">
                {s.status !== 'approved' && (
                  <button
                    type="button"
                    className="btn-primary btn-small plugin-small-btn"
                    disabled={approve.running}
                    onClick={() => void approve.run(s)}
                  >
                    승인
                  </button>
                )}
                {s.status !== 'rejected' && (
                  <button type="button" className="btn-secondary btn-small plugin-small-btn" onClick={() => setRejecting(s)}>
                    반려
                  </button>
                )}
              </div>
            </li>
          ))}
        </ul>
      )}
      <div className="ui-dialog-actions plugin-dialog-buttons">
        <button type="button" className="btn-secondary" onClick={onClose}>
          닫기
        </button>
      </div>
      {rejecting && (
        <PluginDialog title="제출 반려 사유 작성" onClose={closeReject} above>
          <p>{rejecting.user_name || '학생'} 학생의 투표/설문 제출을 반려합니다. 사유를 아래에 입력해주세요:</p>
          <textarea
            className="form-input"
            aria-label="반려 사유"
            rows={3}
            autoFocus
            value={reason}
            onChange={(e) => setReason(e.target.value)}
          />
          <div className="ui-dialog-actions plugin-dialog-buttons">
            <button type="button" className="btn-secondary" onClick={closeReject}>
              취소
            </button>
            <button type="button" className="btn-primary" disabled={reject.running} onClick={() => void reject.run()}>
              반려 확정
            </button>
          </div>
        </PluginDialog>
      )}
    </PluginDialog>
  );
}
