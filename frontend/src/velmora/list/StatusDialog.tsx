import { useEffect, useState } from 'react';
import { toast } from 'sonner';
import { Dialog } from '../../ui/Dialog';
import { parseFields, readOptions } from '../editor/editorTypes';
import { serverDocPages } from '../send/pageImages';
import { velmoraApi } from '../send/velmoraApi';
import type { Recipient, SentDoc } from '../send/velmoraRecords';
import { localDateTime } from '../../ui/localDates';
import type { ResultData } from './resultPages';

export interface StatusDialogProps {
  doc: SentDoc;
  onClose(): void;
  onOpenResult(data: ResultData): void;
  fetchStatus?(id: string | number): Promise<Recipient[]>;
  fetchDoc?(id: string | number): Promise<SentDoc | null>;
}

// "전송 및 서명 현황" of one sent document.
export function StatusDialog({ doc, onClose, onOpenResult, fetchStatus = velmoraApi.signatures, fetchDoc = velmoraApi.doc }: StatusDialogProps) {
  const [recipients, setRecipients] = useState<Recipient[] | null>(null);

  useEffect(() => {
    let live = true;
    fetchStatus(doc.id)
      .catch(() => [])
      .then((list) => {
        if (live) setRecipients(list);
      });
    return () => {
      live = false;
    };
  }, [doc.id, fetchStatus]);

  const allSigned = !!recipients && recipients.length > 0 && recipients.every((r) => r.is_signed);
  const merged = readOptions(parseFields(doc.fields_json) ?? []).mergeSignatures;

  // The sent list may carry a document without its pages; they are read once when needed.
  const withPages = async (): Promise<SentDoc> => {
    if (doc.background_url || doc.background_images_json) return doc;
    const fetched = await fetchDoc(doc.id);
    return fetched ? { ...doc, ...fetched } : doc;
  };

  const openBulk = async (asOne: boolean) => {
    toast.info('일괄 인쇄 뷰어를 엽니다...');
    try {
      const full = await withPages();
      onOpenResult({ doc: full, pageImages: serverDocPages(full), bulk: true, userRecipients: recipients ?? [], merged: asOne });
    } catch {
      toast.error('결과를 불러오지 못했습니다.');
    }
  };

  const openOne = async (recipient: Recipient) => {
    try {
      const fields = parseFields(recipient.form_data_json) ?? [];
      const full = await withPages();
      onOpenResult({ doc: full, pageImages: serverDocPages(full), fields, userRecipient: recipient });
      onClose();
    } catch {
      toast.error('결과를 불러오지 못했습니다.');
    }
  };

  return (
    <Dialog title="전송 및 서명 현황" onClose={onClose} className="vm-dialog vm-status" closeMark="✕">
      {recipients === null ? (
        <div className="vm-loading-inline">
          <span className="spinner dark velmora-spinner" aria-hidden="true" />
        </div>
      ) : (
        <ul className="vm-status-list ui-stack">
          {recipients.map((r) => (
            <li key={String(r.id)} className={`ui-card ui-row${r.is_signed ? ' vm-status-signed' : ''}`}>
              <div>
                <strong>{r.user?.name}</strong> ({r.user?.role})
                <div className="vm-status-when">{r.is_signed ? `서명 완료: ${localDateTime(r.signed_at)}` : '서명 대기 중'}</div>
              </div>
              {r.is_signed && (
                <button type="button" className="btn-secondary btn-small vm-button" onClick={() => void openOne(r)}>
                  결과 확인
                </button>
              )}
            </li>
          ))}
        </ul>
      )}
      {allSigned && (
        <div className="ui-dialog-actions">
          {merged ? (
            <button type="button" className="btn-primary btn-small vm-button" onClick={() => void openBulk(true)}>
              한 페이지로 보기
            </button>
          ) : (
            <button type="button" className="btn-primary btn-small vm-button" onClick={() => void openBulk(false)}>
              모두 한 번에 인쇄
            </button>
          )}
        </div>
      )}
    </Dialog>
  );
}
