// The class's students on the left of a record page; one click chooses a student.
import type { ReactNode } from 'react';
import type { RosterStudent } from '../ui/students';

export interface StudentListPanelProps {
  students: RosterStudent[];
  loading: boolean;
  selectedId: string | null;
  onSelect(student: RosterStudent): void;
  // Extra content after the name (a score chip, for instance).
  badge?(student: RosterStudent): ReactNode;
}

export function StudentListPanel({ students, loading, selectedId, onSelect, badge }: StudentListPanelProps) {
  return (
    <aside className="ui-card records-students" aria-label="학생 목록">
      <h3 className="records-students-title">학생 목록 ({students.length}명)</h3>
      {loading ? (
        <p className="ui-muted records-muted">불러오는 중...</p>
      ) : students.length === 0 ? (
        <p className="ui-muted records-muted">
          학생관리에서
          <br />
          학생을 먼저 등록하세요.
        </p>
      ) : (
        <ul className="ui-stack ui-plain-list records-student-list">
          {students.map((s) => (
            <li key={s.id}>
              <button
                type="button"
                className={s.id === selectedId ? 'records-student active' : 'records-student'}
                aria-pressed={s.id === selectedId}
                onClick={() => onSelect(s)}
              >
                <span className="records-student-number">{s.number}번</span>
                <span className="records-student-name">{s.name}</span>
                {badge?.(s)}
              </button>
            </li>
          ))}
        </ul>
      )}
    </aside>
  );
}
