// The list view's head: heading, the asset dialogs' buttons and "새 문서 작성" for teachers.
// The three document lists stand below it.
import type { ReactNode } from 'react';
import type { AssetType } from './assets/assetTexts';

interface Props {
  isTeacher: boolean;
  onNewDocument(): void;
  onOpenAssets(type: AssetType): void;
  children?: ReactNode;
}

export function ListViewSlot({ isTeacher, onNewDocument, onOpenAssets, children }: Props) {
  return (
    <div className="velmora-view velmora-list">
      <header className="velmora-view-head velmora-list-head">
        <div>
          <h2>전자문서 및 서명</h2>
          <p className="velmora-muted">문서를 발송하고 수집하세요.</p>
        </div>
        {isTeacher && (
          <div className="velmora-list-actions">
            <button type="button" className="btn-secondary" onClick={() => onOpenAssets('signature')}>
              서명 등록
            </button>
            <button type="button" className="btn-secondary" onClick={() => onOpenAssets('stamp')}>
              도장 등록
            </button>
            <button type="button" className="btn-primary" onClick={onNewDocument}>
              새 문서 작성
            </button>
          </div>
        )}
      </header>
      {children}
    </div>
  );
}
