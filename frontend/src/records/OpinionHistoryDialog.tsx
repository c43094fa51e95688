// The archived texts of one student's opinion: newest first, each restorable or deletable.
import { useEffect, useRef, useState } from 'react';
import { toast } from 'sonner';
import { errorText } from '../ui/errorText';
import type { OpinionRecord } from './opinionDraft';
import { useDialogKeys } from '../ui/useDialogKeys';
import { deleteOpinionHistory, getOpinionHistories } from './calls';

export interface OpinionHistoryDialogProps {
  student: { id: string; name: string };
  // Archives the current text and saves the entry's text; rejects with the failure.
  onRestore(content: string): Promise<void>;
  onClose(): void;
}

const archivedAt = (createdAt: string) => {
  const when = new Date(createdAt);
  return Number.isNaN(when.getTime()) ? createdAt : when.toLocaleString('ko-KR');
};

export function OpinionHistoryDialog({ student, onRestore, onClose }: OpinionHistoryDialogProps) {
  const [entries, setEntries] = useState<OpinionRecord[] | null>(null);
  const card = useRef<HTMLDivElement>(null);
  useDialogKeys(card, onClose);

  useEffect(() => {
    let live = true;
    getOpinionHistories(student.id)
      .then((list) => {
        if (live) setEntries(Array.isArray(list) ? list : []);
      })
      .catch((err) => {
        console.error('[opinion] GetOpinionHistories failed:', err);
        toast.error('히스토리 로드 실패');
        if (live) setEntries([]);
      });
    return () => {
      live = false;
    };
  }, [student.id]);

  const restore = async (entry: OpinionRecord) => {
    if (!window.confirm('이전 내용으로 되돌리시겠습니까? 현재 작성된 내용은 히스토리에 보관됩니다.')) return;
    try {
      await onRestore(entry.content);
      toast.success('선택한 이전 기록으로 복구되었습니다.');
      onClose();
    } catch (err) {
      toast.error(`복구 실패: ${errorText(err, '')}`);
    }
  };

  const remove = async (entry: OpinionRecord) => {
    if (!window.confirm('해당 히스토리 기록을 삭제하시겠습니까?')) return;
    try {
      await deleteOpinionHistory(entry.id);
      setEntries((list) => (list ?? []).filter((e) => e.id !== entry.id));
      toast.success('기록이 삭제되었습니다.');
    } catch (err) {
      toast.error(`삭제 실패: ${errorText(err, '')}`);
    }
  };

  return (
    <div className="dialog-backdrop">
      <div ref={card} className="ui-dialog records-dialog" role="dialog" aria-modal="true" aria-labelledby="opinion-history-title">
        <div className="ui-dialog-head records-dialog-head">
          <h2 id="opinion-history-title">{student.name} 학생 작성 히스토리</h2>
          <button type="button" className="ui-dialog-close records-dialog-close" aria-label="닫기" data-autofocus onClick={onClose}>
            ×
          </button>
        </div>
        <div className="records-dialog-list">
          {entries === null ? (
            <p className="ui-muted records-muted">데이터를 불러오는 중입니다...</p>
          ) : entries.length === 0 ? (
            <p className="ui-muted records-muted">보관된 이전 기록이 없습니다.</p>
          ) : (
            entries.map((entry) => (
              <article key={entry.id} className="ui-card opinion-history-entry">
                <div className="ui-row opinion-history-head">
                  <span>🕒 {archivedAt(entry.created_at)} 보관됨</span>
                  <span className="ui-row opinion-history-actions">
                    <button
                      type="button"
                      className="ui-icon-btn is-framed opinion-history-delete"
                      title="기록 삭제"
                      aria-label="기록 삭제"
                      onClick={() => void remove(entry)}
                    >
                      <i className="fi fi-rr-trash" aria-hidden="true" />
                    </button>
                    <button type="button" className="btn-secondary" onClick={() => void restore(entry)}>
                      이 기록으로 복구
                    </button>
                  </span>
                </div>
                <p className="opinion-history-text">{entry.content}</p>
              </article>
            ))
          )}
        </div>
      </div>
    </div>
  );
}
