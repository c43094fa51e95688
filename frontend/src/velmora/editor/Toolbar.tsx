import type { AssetKind } from './fieldOps';
import type { FieldType } from './editorTypes';

export interface ToolbarProps {
  drawingMode: boolean;
  setDrawingMode(on: boolean): void;
  isEraser: boolean;
  setEraser(on: boolean): void;
  penSize: number;
  setPenSize(size: number): void;
  canInsertAssets: boolean;
  onAddField(type: FieldType): void;
  onInsertAsset(kind: AssetKind): void;
  onClear(): void;
}

export function Toolbar(props: ToolbarProps) {
  const { drawingMode, setDrawingMode, isEraser, setEraser, penSize, setPenSize } = props;
  const add = (type: FieldType) => {
    setDrawingMode(false);
    props.onAddField(type);
  };
  const pressed = (on: boolean) => `vm-tool btn-secondary btn-small${on ? ' vm-tool-on' : ''}`;
  return (
    <div className="vm-toolbar ui-row" role="toolbar" aria-label="도구">
      <span className="vm-toolbar-label">도구:</span>
      <button type="button" className={pressed(!drawingMode)} aria-pressed={!drawingMode} onClick={() => setDrawingMode(false)}>
        <i className="fi fi-rr-cursor" aria-hidden="true" /> 마우스
      </button>
      <button type="button" className="vm-tool btn-secondary btn-small" onClick={() => add('text')}>
        <i className="fi fi-rr-text" aria-hidden="true" /> 텍스트 영역 추가
      </button>
      <button type="button" className="vm-tool btn-secondary btn-small" onClick={() => add('signature')}>
        <i className="fi fi-rr-signature" aria-hidden="true" /> 서명 영역 추가
      </button>
      <button type="button" className={pressed(drawingMode)} aria-pressed={drawingMode} onClick={() => setDrawingMode(!drawingMode)}>
        <i className="fi fi-rr-pencil" aria-hidden="true" /> 전체 영역 그리기
      </button>
      {!drawingMode && props.canInsertAssets && (
        <>
          <button type="button" className="vm-tool btn-secondary btn-small" onClick={() => props.onInsertAsset('stamp')}>
            <i className="fi fi-rr-stamp" aria-hidden="true" /> 도장 넣기
          </button>
          <button type="button" className="vm-tool btn-secondary btn-small" onClick={() => props.onInsertAsset('signature')}>
            <i className="fi fi-rr-file-signature" aria-hidden="true" /> 서명 넣기
          </button>
        </>
      )}
      {drawingMode && (
        <>
          <button type="button" className={pressed(!isEraser)} aria-pressed={!isEraser} onClick={() => setEraser(false)}>
            펜
          </button>
          <button type="button" className={pressed(isEraser)} aria-pressed={isEraser} onClick={() => setEraser(true)}>
            지우개
          </button>
          <label className="vm-pen-size ui-row">
            굵기
            <input
              className="ui-field"
              type="number"
              min={1}
              max={50}
              value={penSize}
              onChange={(e) => {
                const size = Math.round(Number(e.target.value));
                if (Number.isFinite(size)) setPenSize(Math.min(50, Math.max(1, size)));
              }}
            />
            <span className="vm-pen-dot" style={{ width: Math.min(30, penSize), height: Math.min(30, penSize) }} aria-hidden="true" />
          </label>
          <button type="button" className="vm-tool btn-secondary btn-small vm-tool-danger" onClick={props.onClear}>
            초기화
          </button>
        </>
      )}
    </div>
  );
}
