import { gradeDetail, integritySigns, maskName, maxScore, submissionTotal, type Submission } from './submissions';

export interface SubmissionCardProps {
  submission: Submission;
  feedback: string;
  points: string;
  saving: boolean;
  onFeedback(text: string): void;
  onPoints(text: string): void;
  onSave(): void;
}

// One submission of the results console: the student, the total, the integrity signs and the
// teacher's feedback and reward.
export function SubmissionCard({ submission: s, feedback, points, saving, onFeedback, onPoints, onSave }: SubmissionCardProps) {
  const detail = gradeDetail(s);
  const hasNumber = s.number !== undefined && s.number !== null && String(s.number) !== '';
  return (
    <li className="ui-panel ui-stack plugin-card submission-card">
      <div className="ui-page-head submission-head">
        <h3>
          {hasNumber && `${s.number}번 `}
          {maskName(s.student_name)}
        </h3>
        <span className="submission-total">
          총점 {submissionTotal(s)}점 / {maxScore(s).toFixed(0)}점
        </span>
      </div>
      <div className="ui-row plugin-card-badges">
        {integritySigns(s).map((sign) => (
          <span key={sign} className={sign.includes('⚠') ? 'ui-badge is-danger plugin-chip plugin-badge-danger' : 'ui-badge is-muted plugin-chip'}>
            {sign}
          </span>
        ))}
      </div>
      {detail && <p className="submission-detail">주관식 상세 점수: {detail}</p>}
      <div className="submission-fields">
        <label className="form-group plugin-field">
          <span className="form-label">교사 피드백</span>
          <textarea
            className="form-input"
            rows={2}
            placeholder="칭찬이나 개선점 등의 피드백을 적어주세요..."
            value={feedback}
            onChange={(e) => onFeedback(e.target.value)}
          />
        </label>
        <label className="form-group plugin-field submission-points">
          <span className="form-label">보상 포인트</span>
          <input className="form-input" type="number" value={points} onChange={(e) => onPoints(e.target.value)} />
        </label>
        <button type="button" className="btn-primary" disabled={saving} onClick={onSave}>
          {saving ? '저장중' : '저장'}
        </button>
      </div>
    </li>
  );
}
