import { useRef, type MouseEvent as ReactMouseEvent, type MutableRefObject, type RefObject } from 'react';
import { dragPosition, resizedSize } from './geometry';
import { canClearSignature, canSign, clearSignaturePatch, isDimmed, signatureLabel, steppedFontSize, type SignContext } from './fieldOps';
import { isAssetField, isOverlay, kDefaultFontSize, type Field, type VelmoraUser } from './editorTypes';
import { RecipientBadge } from './RecipientBadge';
import type { EditorParts } from './editorParts';

export interface FieldBoxProps {
  field: Field;
  box: RefObject<HTMLDivElement>;
  zoom: number;
  readOnly: boolean;
  // Whether "✕" may remove the field (a signer's own fields only).
  deletable: boolean;
  designer: boolean;
  signing: SignContext;
  active: boolean;
  users: readonly VelmoraUser[];
  selectedUsers: readonly (string | number)[];
  parts: EditorParts;
  onChange(id: string, patch: Partial<Field>): void;
  onAssign(id: string, recipient: string | number | undefined): void;
  onDelete(id: string): void;
  onSign(id: string): void;
}

// A press that moves less than this is a click.
const kDragSlop = 3;

// Follows the mouse on the window until the button is released; `moved` tells a drag from a click.
function track(start: ReactMouseEvent, onMove: (dx: number, dy: number) => void, moved?: MutableRefObject<boolean>) {
  const x0 = start.clientX;
  const y0 = start.clientY;
  if (moved) moved.current = false;
  const move = (e: MouseEvent) => {
    const dx = e.clientX - x0;
    const dy = e.clientY - y0;
    if (moved && Math.abs(dx) + Math.abs(dy) > kDragSlop) moved.current = true;
    onMove(dx, dy);
  };
  const up = () => {
    window.removeEventListener('mousemove', move);
    window.removeEventListener('mouseup', up);
  };
  window.addEventListener('mousemove', move);
  window.addEventListener('mouseup', up);
}

export function FieldBox(props: FieldBoxProps) {
  const { field, box, zoom, readOnly, designer, signing, active, users, selectedUsers, onChange } = props;
  const overlay = isOverlay(field);
  const dimmed = isDimmed(field, signing);
  const dragged = useRef(false);

  const handleFieldDrag = (e: ReactMouseEvent<HTMLDivElement>) => {
    if (overlay || readOnly || e.button !== 0 || !box.current) return;
    e.stopPropagation();
    const rect = box.current.getBoundingClientRect();
    const start = { left: (field.x / 100) * rect.width, top: (field.y / 100) * rect.height };
    track(e, (dx, dy) => onChange(field.id, dragPosition(start, { dx, dy }, rect)), dragged);
  };
  const handleFieldResize = (e: ReactMouseEvent<HTMLSpanElement>) => {
    e.stopPropagation();
    e.preventDefault();
    const start = { width: field.width, height: field.height };
    track(e, (dx, dy) => onChange(field.id, resizedSize(start, { dx, dy }, zoom)));
  };

  const style = {
    left: `${field.x}%`,
    top: `${field.y}%`,
    width: field.width,
    height: field.height,
  };
  const classes = ['vm-field', `vm-field-${field.type}`, overlay ? 'vm-field-overlay' : '', active ? 'vm-field-active' : '']
    .filter(Boolean)
    .join(' ');
  const editable = !overlay && !readOnly;
  const fontSize = field.fontSize ?? kDefaultFontSize;

  return (
    <div className={classes} style={style} data-field-id={field.id} onMouseDown={handleFieldDrag}>
      {field.type === 'text' ? (
        <>
          {editable && (
            <div className="vm-text-tools" onMouseDown={(e) => e.stopPropagation()}>
              <button type="button" aria-label="글자 작게" onClick={() => onChange(field.id, { fontSize: steppedFontSize(field, -1) })}>
                -
              </button>
              <span>{fontSize}</span>
              <button type="button" aria-label="글자 크게" onClick={() => onChange(field.id, { fontSize: steppedFontSize(field, 1) })}>
                +
              </button>
            </div>
          )}
          <input
            className="vm-text-input"
            placeholder="내용 입력..."
            aria-label={field.label || '텍스트 영역'}
            style={{ fontSize }}
            value={field.value ?? ''}
            readOnly={!editable}
            tabIndex={overlay ? -1 : undefined}
            onChange={(e) => onChange(field.id, { value: e.target.value })}
          />
        </>
      ) : (
        <SignatureContent {...props} dimmed={dimmed} dragged={dragged} />
      )}
      {designer && field.type === 'signature' && !readOnly && !overlay && !isAssetField(field) && (
        <RecipientBadge field={field} users={users} selectedUsers={selectedUsers} onAssign={(r) => props.onAssign(field.id, r)} />
      )}
      {editable && props.deletable && (
        <button
          type="button"
          className="vm-field-delete"
          aria-label="영역 삭제"
          onMouseDown={(e) => e.stopPropagation()}
          onClick={() => props.onDelete(field.id)}
        >
          ✕
        </button>
      )}
      {editable && <span className="vm-field-resize" aria-hidden="true" onMouseDown={handleFieldResize} />}
    </div>
  );
}

function SignatureContent({ field, signing, parts, onSign, onChange, dragged, dimmed }: FieldBoxProps & { dimmed: boolean; dragged: MutableRefObject<boolean> }) {
  const data = field.signatureData;
  if (data && data.startsWith('[')) {
    return <parts.StrokePreview data={data} width={field.width} height={field.height} overlay={isOverlay(field)} />;
  }
  if (data) {
    return (
      <>
        <img className="vm-field-image" src={data} alt={field.label || '서명'} draggable={false} />
        {canClearSignature(field, signing) && (
          <button
            type="button"
            className="vm-sign-clear"
            onMouseDown={(e) => e.stopPropagation()}
            onClick={() => onChange(field.id, clearSignaturePatch(field))}
          >
            서명 지우기
          </button>
        )}
      </>
    );
  }
  const signable = canSign(field, signing);
  const label = signatureLabel(field, signing);
  if (!signable) {
    return (
      <div className={`vm-sign-label${dimmed ? ' vm-sign-label-dimmed' : ''}`}>
        <i className="fi fi-rr-pen-field" aria-hidden="true" /> {label}
      </div>
    );
  }
  return (
    <button
      type="button"
      className="vm-sign-label vm-sign-button"
      onClick={() => {
        // The release that ends a drag of the field is no request to sign it.
        if (!dragged.current) onSign(field.id);
        dragged.current = false;
      }}
    >
      <i className="fi fi-rr-pen-field" aria-hidden="true" /> {label}
    </button>
  );
}
