import { steppedZoom } from './geometry';
import type { SyncStatus } from '../send/liveSync';

// Shared only when the server has what this screen shows; before the first connection, nothing.
const kSyncTags: Partial<Record<SyncStatus, { text: string; tone: string }>> = {
  live: { text: '실시간 공유 중', tone: 'is-success' },
  retrying: { text: '연결 끊김 · 다시 연결 중...', tone: 'is-amber' },
  stopped: { text: '연결 끊김', tone: 'is-danger' },
};

export interface EditorHeaderProps {
  readOnly: boolean;
  signerView: boolean;
  isSigned: boolean;
  // The live sync's status on a shared document; null on any other.
  syncStatus: SyncStatus | null;
  title: string;
  setTitle(title: string): void;
  isSharedSingleDoc: boolean;
  setSharedSingleDoc(on: boolean): void;
  zoom: number;
  setZoom(zoom: number): void;
  isDraftSaved: boolean;
  showRestore: boolean;
  onRestore(): void;
  isSending: boolean;
  hasFields: boolean;
  onBack(): void;
  onSaveTemplate(): void;
  onSaveDraft(): void;
  onOpenSend(): void;
  onSubmit(): void;
}

export function EditorHeader(props: EditorHeaderProps) {
  const { signerView, isSigned, title, zoom, isSending } = props;
  const hasTitle = title.trim() !== '';
  return (
    <div className="vm-editor-head ui-row">
      <button type="button" className="vm-back ui-icon-btn is-framed" aria-label="목록으로" onClick={props.onBack}>
        <i className="fi fi-rr-arrow-left" aria-hidden="true" />
      </button>
      {signerView ? (
        <h2 className="vm-editor-title ui-heading">{isSigned ? title : `${title} (서명 중)`}</h2>
      ) : (
        <input
          className="vm-title-input ui-field"
          placeholder="문서 제목을 입력하세요"
          aria-label="문서 제목"
          value={title}
          onChange={(e) => props.setTitle(e.target.value)}
        />
      )}
      {!signerView && (
        <label className="vm-check ui-row">
          <input type="checkbox" checked={props.isSharedSingleDoc} onChange={(e) => props.setSharedSingleDoc(e.target.checked)} />
          한 문서에 받기
        </label>
      )}
      {signerView && props.syncStatus && kSyncTags[props.syncStatus] && (
        <span className={`vm-tag ui-badge ${kSyncTags[props.syncStatus]!.tone}`} role="status">
          {kSyncTags[props.syncStatus]!.text}
        </span>
      )}
      <div className="vm-zoom ui-row" role="group" aria-label="확대">
        <button type="button" className="ui-icon-btn is-framed" aria-label="축소" onClick={() => props.setZoom(steppedZoom(zoom, -1))}>
          −
        </button>
        <span>{Math.round(zoom * 100)}%</span>
        <button type="button" className="ui-icon-btn is-framed" aria-label="확대" onClick={() => props.setZoom(steppedZoom(zoom, 1))}>
          +
        </button>
      </div>
      {props.isDraftSaved && <span className="vm-saved">자동 저장됨</span>}
      {props.showRestore && (
        <button type="button" className="btn-secondary btn-small vm-button" onClick={props.onRestore}>
          자동저장 복구
        </button>
      )}
      <div className="vm-editor-actions ui-row">
        {!signerView && (
          <>
            <button type="button" className="btn-secondary btn-small vm-button" onClick={props.onSaveTemplate}>
              템플릿 저장
            </button>
            <button type="button" className="btn-secondary btn-small vm-button" disabled={isSending || !hasTitle} onClick={props.onSaveDraft}>
              임시저장
            </button>
            <button type="button" className="btn-primary btn-small vm-button" disabled={!hasTitle || !props.hasFields} onClick={props.onOpenSend}>
              발송하기
            </button>
          </>
        )}
        {signerView &&
          (isSigned ? (
            <button type="button" className="btn-secondary btn-small vm-button" disabled>
              제출 완료됨
            </button>
          ) : (
            <button type="button" className="btn-primary btn-small vm-button" disabled={isSending} onClick={props.onSubmit}>
              {isSending ? '제출 중...' : '작성 완료 및 제출'}
            </button>
          ))}
      </div>
    </div>
  );
}
