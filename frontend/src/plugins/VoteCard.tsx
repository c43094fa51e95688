import { badgeClass } from './badgeTone';
import { audienceLabel, splitAudience, type SchoolUser } from './audience';
import { localDateTime } from '../ui/localDates';
import { isFreeText, kStateLabels, parseVoteOptions, voteState, type Vote } from './votes';

const kStateTones: Record<string, string> = { open: 'active', waiting: 'warning', ended: 'closed' };

export interface VoteCardProps {
  vote: Vote;
  users: SchoolUser[];
  now: Date;
  canDelete: boolean;
  // A vote or a deletion of the page is on its way; the buttons wait for it.
  sending?: boolean;
  deleting?: boolean;
  // The free text held for an option of this vote.
  extraText(optionIdx: number): string;
  onExtraTextChange(optionIdx: number, text: string): void;
  onPickOption(optionIdx: number): void;
  onSaveExtraText(optionIdx: number): void;
  onShowTally(): void;
  onDelete(): void;
}

export function VoteCard(props: VoteCardProps) {
  const { vote, users } = props;
  const state = voteState(vote, props.now);
  const options = parseVoteOptions(vote.options, true);
  const audience = vote.target_roles && vote.target_roles !== 'ALL' ? splitAudience(vote.target_roles) : [];
  const mine = vote.my_vote_option ?? null;

  return (
    <li className="ui-panel ui-stack plugin-card vote-card">
      <div className="vote-card-head">
        <h3>{vote.title}</h3>
        {props.canDelete && (
          <button type="button" className="ui-icon-btn plugin-icon-btn" title="설문 삭제" aria-label="설문 삭제" disabled={props.deleting} onClick={props.onDelete}>
            <i className="fi fi-rr-trash" aria-hidden="true" />
          </button>
        )}
      </div>
      <div className="ui-row plugin-card-badges">
        {audience.map((code) => (
          <span key={code} className="ui-badge is-muted plugin-chip">
            {audienceLabel(code, users, 'short')}
          </span>
        ))}
        <span className={`${badgeClass(kStateTones[state])} plugin-badge vote-state-${state}`}>{kStateLabels[state]}</span>
      </div>
      {vote.content && <p className="plugin-card-content">{vote.content}</p>}
      <p className="vote-card-times">
        <span>시작: {localDateTime(vote.starts_at || vote.created_at)}</span>
        <span>마감: {localDateTime(vote.ends_at)}</span>
      </p>
      <ul className={`ui-stack ui-plain-list vote-options${state === 'waiting' ? ' vote-options-waiting' : ''}`}>
        {options.map((text, i) => {
          const chosen = mine === i;
          const free = isFreeText(text);
          return (
            <li key={i}>
              <button
                type="button"
                className={`vote-option${chosen ? ' vote-option-chosen' : ''}`}
                aria-pressed={chosen}
                disabled={state !== 'open' || props.sending}
                onClick={() => props.onPickOption(i)}
              >
                <i className={chosen ? 'fi fi-sr-checkbox' : 'fi fi-rr-square'} aria-hidden="true" />
                <span>{text}</span>
                {free && <span className="vote-option-hint">(내용 입력 가능)</span>}
                {chosen && <span className="vote-option-mine">내 선택</span>}
              </button>
              {chosen && free && state === 'open' && (
                <div className="vote-extra">
                  <input
                    className="form-input"
                    aria-label={`${text} 추가 의견`}
                    placeholder="추가 의견을 입력 후 저장 버튼을 누르세요..."
                    value={props.extraText(i)}
                    onChange={(e) => props.onExtraTextChange(i, e.target.value)}
                    onBlur={() => props.onSaveExtraText(i)}
                  />
                  <button
                    type="button"
                    className="btn-secondary btn-small plugin-small-btn"
                    disabled={props.sending}
                    onClick={() => props.onSaveExtraText(i)}
                  >
                    의견 저장
                  </button>
                </div>
              )}
            </li>
          );
        })}
      </ul>
      <button type="button" className="btn-secondary vote-tally-btn" onClick={props.onShowTally}>
        투표 통계 보기
      </button>
    </li>
  );
}
