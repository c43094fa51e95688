// The built-in library of other schools' sample plans, searchable, one of which can be copied.
import { useState } from 'react';
import { Dialog } from '../ui/Dialog';
import { searchSamplePlans, type SamplePlan } from './performancePlan';

export interface SamplePlanDialogProps {
  onTake(sample: SamplePlan): void;
  onClose(): void;
}

export function SamplePlanDialog({ onTake, onClose }: SamplePlanDialogProps) {
  const [search, setSearch] = useState('');
  const found = searchSamplePlans(search);

  return (
    <Dialog
      title="타학교 수행평가 문항/계획서 클론 데이터베이스"
      onClose={onClose}
      className="records-dialog"
      headClassName="records-dialog-head"
      closeClassName="records-dialog-close"
    >
      <input
        className="form-input"
        autoFocus
        aria-label="검색"
        placeholder="학교명, 과목 또는 평가명으로 검색..."
        value={search}
        onChange={(e) => setSearch(e.target.value)}
      />
      <div className="records-dialog-list">
        {found.length === 0 ? (
          <p className="ui-muted records-muted">검색된 학교 평가지가 없습니다.</p>
        ) : (
          found.map((p) => (
            <article key={p.id} className="ui-card records-sample">
              <div className="ui-row records-sample-chips">
                <span className="ui-badge records-chip">{p.subject}</span>
                <span className="ui-badge records-chip is-muted records-chip-gray">{p.grade}</span>
              </div>
              <h3>{p.title}</h3>
              <p className="ui-muted records-muted">출처: {p.school}</p>
              <p className="records-sample-task">
                <strong>[평가문항]</strong> {p.questions}
              </p>
              <button type="button" className="btn-secondary" onClick={() => onTake(p)}>
                이 계획 가져오기
              </button>
            </article>
          ))
        )}
      </div>
    </Dialog>
  );
}
