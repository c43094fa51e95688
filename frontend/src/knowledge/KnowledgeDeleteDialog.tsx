import { useState } from 'react';
import { KnowledgeDialog } from './KnowledgeDialog';
import type { KnowledgeItem } from './knowledgeDocs';

const kConfirmWord = '삭제';

export interface KnowledgeDeleteDialogProps {
  doc: KnowledgeItem;
  isPersonal: boolean;
  onConfirm(): void;
  onClose(): void;
}

export function KnowledgeDeleteDialog({ doc, isPersonal, onConfirm, onClose }: KnowledgeDeleteDialogProps) {
  const [typed, setTyped] = useState('');
  return (
    <KnowledgeDialog
      title={
        <>
          <i className="fi fi-rr-trash knowledge-danger" aria-hidden="true" /> 문서 삭제
        </>
      }
      onClose={onClose}
    >
      <p className="ui-error knowledge-warning">
        {isPersonal ? '로컬에 저장된 문서가 영구히 삭제됩니다.' : '삭제하시면 모든 컴퓨터의 해당 문서가 삭제됩니다.'}
      </p>
      <p>
        정말로 <strong>{doc.title}</strong> 문서를 삭제하시겠습니까?
      </p>
      <p>
        삭제를 진행하려면 아래 빈칸에 <strong>삭제</strong>라고 입력해주세요.
      </p>
      <input className="form-input" aria-label="삭제 확인" placeholder="삭제" value={typed} autoFocus onChange={(e) => setTyped(e.target.value)} />
      <div className="ui-dialog-actions knowledge-dialog-actions">
        <button type="button" className="btn-secondary" onClick={onClose}>
          취소
        </button>
        <button type="button" className="btn-primary knowledge-danger-btn" disabled={typed !== kConfirmWord} onClick={onConfirm}>
          삭제하기
        </button>
      </div>
    </KnowledgeDialog>
  );
}
