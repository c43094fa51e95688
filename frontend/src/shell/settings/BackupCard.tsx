// The roster backups that mode switches and roster syncs left behind, with restore and delete.
import { backupTime, reasonLabel, type BackupBatch } from './settingsTexts';

export interface BackupCardProps {
  batches: BackupBatch[];
  handling: ReadonlySet<string>;
  onReload(): void;
  onRestore(batch: BackupBatch): void;
  onDelete(batch: BackupBatch): void;
}

export function BackupCard({ batches, handling, onReload, onRestore, onDelete }: BackupCardProps) {
  return (
    <div className="settings-card ui-panel settings-backups">
      <div className="settings-backups-head ui-page-head">
        <h3 className="settings-card-title ui-heading">
          <i className="fi fi-rr-box" aria-hidden="true" /> 백업된 학생 명단 ({batches.length}건)
        </h3>
        <button type="button" className="btn-secondary btn-small settings-small-button" onClick={onReload}>
          새로고침
        </button>
      </div>
      <p className="settings-note ui-page-lead">
        모드 전환 또는 학교 명단 동기화 시 안전망으로 자동 보관된 학생 데이터입니다. 필요 시 [복원] 으로 다시 가져올 수
        있습니다.
      </p>
      <ul className="settings-backup-list">
        {batches.map((b) => {
          const busy = handling.has(b.batch_id);
          return (
            <li key={b.batch_id} className="settings-backup-row ui-page-head">
              <div>
                <div className="settings-backup-what">
                  학생 {b.student_count ?? 0}명 · 학급 {b.classes || '-'}
                </div>
                <div className="settings-backup-when ui-muted">
                  {backupTime(b.backed_up_at)} · {reasonLabel(b.reason)}
                </div>
              </div>
              <div className="settings-backup-actions ui-row">
                <button type="button" className="btn-secondary btn-small settings-small-button" disabled={busy} onClick={() => onRestore(b)}>
                  복원
                </button>
                <button
                  type="button"
                  className="btn-secondary btn-small settings-small-button is-danger"
                  disabled={busy}
                  onClick={() => onDelete(b)}
                >
                  영구삭제
                </button>
              </div>
            </li>
          );
        })}
      </ul>
    </div>
  );
}
