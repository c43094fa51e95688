// The NEIS copy panel of the life records: every student's records, one click copies a date or a
// content to the clipboard for pasting into NEIS.
import { useEffect, useRef, useState } from 'react';
import { toast } from 'sonner';
import { useDialogKeys } from '../ui/useDialogKeys';
import { asNotes, copiedToast, copyRows, type CopyRow, type RosterStudent } from './neisCopy';
import { getCounselingRecords } from './calls';

export interface NeisCopyPanelProps {
  students: readonly RosterStudent[];
  onToggleClipboard(): void;
}

async function loadRows(students: readonly RosterStudent[]): Promise<CopyRow[]> {
  const rows: CopyRow[] = [];
  for (const student of students) {
    try {
      rows.push(...copyRows(student, asNotes(await getCounselingRecords(student.id))));
    } catch (err) {
      console.error('생활기록을 불러오지 못했습니다', student.id, err);
    }
  }
  return rows;
}

export function NeisCopyPanel({ students, onToggleClipboard }: NeisCopyPanelProps) {
  const [rows, setRows] = useState<CopyRow[]>([]);
  const offRef = useRef<HTMLButtonElement>(null);
  const panel = useRef<HTMLDivElement>(null);

  useEffect(() => {
    let live = true;
    void loadRows(students).then((r) => {
      if (live) setRows(r);
    });
    return () => {
      live = false;
    };
  }, [students]);

  useEffect(() => offRef.current?.focus(), []);
  // Escape turns the mode off, as the panel's own button does; Tab stays in the panel.
  useDialogKeys(panel, onToggleClipboard);

  const copy = async (column: '날짜' | '내용', text: string) => {
    try {
      await navigator.clipboard.writeText(text);
      toast.success(copiedToast(column, text), { id: 'modal-copy-toast', duration: 3000 });
    } catch {
      toast.error('클립보드에 복사하지 못했습니다.', { id: 'modal-copy-toast', duration: 3000 });
    }
  };

  return (
    <div className="ui-backdrop neis-backdrop">
      <div ref={panel} className="neis-panel ui-modal-card" role="dialog" aria-modal="true" aria-labelledby="neis-panel-title">
        <header className="ui-page-head neis-head">
          <div>
            <h3 id="neis-panel-title">📋 나이스 행동특성 일괄 입력 모드</h3>
            <p>💡 항상 위 고정 켜짐. 원하는 버튼을 클릭하여 복사하세요!</p>
          </div>
          <button ref={offRef} type="button" className="btn-primary neis-off" onClick={onToggleClipboard}>
            <i className="fi fi-rr-cross-circle" aria-hidden="true" />
            {' 나이스 클립보드 끄기 (OFF)'}
          </button>
        </header>
        <div className="neis-body">
          {rows.length === 0 ? (
            <p className="ui-muted counsel-muted neis-empty">누적된 기록이 없습니다.</p>
          ) : (
            <table className="ui-table neis-table">
              <thead>
                <tr>
                  <th>학생명</th>
                  <th>날짜 복사</th>
                  <th>내용 복사</th>
                </tr>
              </thead>
              <tbody>
                {rows.map((r) => (
                  <tr key={r.key}>
                    <td className="neis-name">{r.name}</td>
                    <td>
                      <button type="button" className="btn-secondary btn-small neis-copy-date" onClick={() => void copy('날짜', r.date)}>
                        {`📅 ${r.date}`}
                      </button>
                    </td>
                    <td>
                      <button type="button" className="neis-copy-content" onClick={() => void copy('내용', r.content)}>
                        {r.content}
                      </button>
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
        </div>
      </div>
    </div>
  );
}
