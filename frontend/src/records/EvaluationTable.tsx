// A student's stored evaluations, newest first.
import { kLevelColors, scoreColor, splitRemark, type EvalRecord } from './evaluations';

export function koreanDate(timestamp: string): string {
  const date = new Date(timestamp);
  return Number.isNaN(date.getTime()) ? timestamp : date.toLocaleDateString('ko-KR');
}

function Remark({ text }: { text: string }) {
  const parts = splitRemark(text);
  if (!parts) return <div className="records-remark">{text}</div>;
  return (
    <>
      <div className="records-remark-box">
        <strong>성취수준 및 이수 상황</strong>
        {parts.achievement}
      </div>
      <div className="records-remark-box">
        <strong>특이사항 및 피드백</strong>
        {parts.note}
      </div>
    </>
  );
}

export function EvaluationTable({ records, onDelete }: { records: EvalRecord[]; onDelete(record: EvalRecord): void }) {
  return (
    <table className="ui-table records-table">
      <thead>
        <tr>
          <th>날짜</th>
          <th>교과</th>
          <th>평가명</th>
          <th>점수</th>
          <th>성취도</th>
          <th>메모</th>
          <th aria-label="삭제" />
        </tr>
      </thead>
      <tbody>
        {records.map((r) => {
          const level = kLevelColors[r.grade];
          return (
            <tr key={r.id}>
              <td style={{ whiteSpace: 'nowrap' }}>{koreanDate(r.created_at)}</td>
              <td>
                <span className="ui-badge records-chip">{r.subject}</span>
              </td>
              <td>{r.evaluation_type}</td>
              <td className="records-score" style={{ color: scoreColor(r.score) }}>
                {r.score}점
              </td>
              <td>
                {level ? (
                  <span className="ui-badge records-chip" style={level}>
                    {r.grade}
                  </span>
                ) : (
                  '-'
                )}
              </td>
              <td>
                <Remark text={r.feedback} />
              </td>
              <td>
                <button
                  type="button"
                  className="records-icon-button"
                  aria-label={`${r.evaluation_type} 삭제`}
                  title="삭제"
                  onClick={() => onDelete(r)}
                >
                  <i className="fi fi-rr-trash" aria-hidden="true" />
                  <span className="records-icon-fallback">삭제</span>
                </button>
              </td>
            </tr>
          );
        })}
      </tbody>
    </table>
  );
}
