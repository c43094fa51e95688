import { cellText, kDays, type Timetable, withCell } from './facilities';

export interface TimetableGridProps {
  table: Timetable;
  periods: number;
  // Without it the grid is read-only and shows "-" in free cells.
  onChange?: (table: Timetable) => void;
}

export function TimetableGrid({ table, periods, onChange }: TimetableGridProps) {
  const rows = Array.from({ length: periods }, (_, i) => i + 1);
  return (
    <table className="ui-table plugin-table facility-grid">
      <thead>
        <tr>
          <th>교시</th>
          {kDays.map((d) => (
            <th key={d}>{d}</th>
          ))}
        </tr>
      </thead>
      <tbody>
        {rows.map((p) => (
          <tr key={p}>
            <th scope="row">{p}교시</th>
            {kDays.map((d) => {
              const text = cellText(table, d, p);
              return (
                <td key={d}>
                  {onChange ? (
                    <input
                      className={`form-input facility-cell${text.trim() ? ' facility-cell-filled' : ''}`}
                      aria-label={`${d} ${p}교시`}
                      placeholder="예) 1-2"
                      value={text}
                      onChange={(e) => onChange(withCell(table, d, p, e.target.value))}
                    />
                  ) : (
                    text.trim() || '-'
                  )}
                </td>
              );
            })}
          </tr>
        ))}
      </tbody>
    </table>
  );
}
