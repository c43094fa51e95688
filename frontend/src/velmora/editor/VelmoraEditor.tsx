import { useMemo, useRef, useState, type Dispatch, type MouseEvent as ReactMouseEvent, type SetStateAction } from 'react';
import { toast } from 'sonner';
import { restoreAutosave } from './autosave';
import { DrawingSurface } from './DrawingSurface';
import { EditorHeader } from './EditorHeader';
import { insertAsset, kSignedByOtherMessage, missingRequired, newField, signedByOther, signWithPad, withoutDrawings, type AssetKind, type SignContext } from './fieldOps';
import { FieldBox } from './FieldBox';
import { PageBox } from './PageBox';
import { SignaturePad } from './SignaturePad';
import { LiveStrokeLayer, StrokeLayer } from './StrokeLayer';
import { Toolbar } from './Toolbar';
import { useAutosave } from './useAutosave';
import type { Confirm } from './useConfirm';
import { usePrintPageMargin } from './usePrintPageMargin';
import { isOptionsField, parseFields, type Field, type FieldType, type Stroke, type VelmoraUser } from './editorTypes';
import type { EditorParts } from './editorParts';
import './editor.css';
import type { SyncStatus } from '../send/liveSync';

// The document shown: a received entry, a draft's list row, or none for a new document.
export interface EditorDoc {
  id?: string | number;
  recipient_id?: string | number;
  is_signed?: boolean;
  // The fields as the sender laid them, for a received entry.
  fields_json?: string;
}

export interface EditorUser {
  id?: string | number;
  role?: string;
}

export interface VelmoraEditorProps {
  pages: string[];
  backgroundUrl?: string | null;
  fields: Field[];
  setFields: Dispatch<SetStateAction<Field[]>>;
  strokes: Stroke[];
  setStrokes: Dispatch<SetStateAction<Stroke[]>>;
  title: string;
  setTitle(title: string): void;
  zoom: number;
  setZoom(zoom: number): void;
  isSignerView: boolean;
  activeDoc: EditorDoc | null;
  user: EditorUser;
  users: VelmoraUser[];
  selectedUsers: (string | number)[];
  isSharedSingleDoc: boolean;
  setSharedSingleDoc(on: boolean): void;
  // The live sync's status on a shared document; null on any other.
  syncStatus: SyncStatus | null;
  isSending: boolean;
  parts: EditorParts;
  confirm: Confirm;
  // Back to the list: with true the page saves the document as a local draft first; with false
  // it drops the active document and the draft being edited.
  onLeave(saveDraft: boolean): void;
  onSaveTemplate(): void;
  onSaveDraft(): void;
  onOpenSend(): void;
  // Called once every required field is filled.
  onSubmit(): void;
  // Opens the picker of the teacher's registered signatures or stamps; `insert` takes its value.
  onPickAsset(kind: AssetKind, insert: (value: string) => void): void;
}

export function VelmoraEditor(props: VelmoraEditorProps) {
  const { fields, strokes, zoom, isSignerView, activeDoc, user, users, parts, confirm } = props;
  const box = useRef<HTMLDivElement>(null);
  const scroller = useRef<HTMLDivElement>(null);
  const [drawingMode, setDrawingMode] = useState(false);
  const [isEraser, setEraser] = useState(false);
  const [penSize, setPenSize] = useState(3);
  const [activeSignField, setActiveSignField] = useState<string | null>(null);

  const isSigned = isSignerView && activeDoc?.is_signed === true;
  const readOnly = isSigned;
  const isTeacher = user.role === 'derezor';
  const docId = activeDoc?.id ?? null;
  const pageCount = Math.max(1, props.pages.length);
  const signing: SignContext = {
    readOnly,
    isSigned,
    viewerId: user.id,
    users,
  };
  // A signer may remove the fields they added, never the ones the sender laid or another signed.
  const sentIds = useMemo(
    () => new Set(isSignerView ? (parseFields(activeDoc?.fields_json) ?? []).map((f) => String(f.id)) : []),
    [isSignerView, activeDoc?.fields_json],
  );

  const autosave = useAutosave(docId, fields, strokes, !readOnly);
  // Every change made in the editor goes through these, so the autosave knows the teacher's own.
  const setFields: Dispatch<SetStateAction<Field[]>> = (update) => {
    autosave.touch();
    props.setFields(update);
  };
  const setStrokes: Dispatch<SetStateAction<Stroke[]>> = (update) => {
    autosave.touch();
    props.setStrokes(update);
  };
  usePrintPageMargin(readOnly);

  const patchField = (id: string, patch: Partial<Field>) =>
    setFields((list) => list.map((f) => (f.id === id ? { ...f, ...patch } : f)));
  const assign = (id: string, recipient: string | number | undefined) =>
    setFields((list) =>
      list.map((f) => {
        if (f.id !== id) return f;
        const { assignedRecipientId: _dropped, ...rest } = f;
        return recipient === undefined ? rest : { ...rest, assignedRecipientId: String(recipient) };
      }),
    );
  const addField = (type: FieldType) => setFields((list) => [...list, newField(type, Date.now())]);

  // A colleague may have signed the field while the pad or picker was open.
  const signInto = (sign: (list: Field[]) => Field[] | null) => {
    if (sign(fields) === null) toast.error(kSignedByOtherMessage);
    else setFields((list) => sign(list) ?? list);
    setActiveSignField(null);
  };

  const pickAsset = (kind: AssetKind) =>
    props.onPickAsset(kind, (value) => signInto((list) => insertAsset(list, activeSignField, value, kind, Date.now(), user.id, isSignerView)));

  const clearDrawing = async () => {
    if (!(await confirm('그린 내용을 모두 초기화 하시겠습니까?'))) return;
    setStrokes([]);
    setFields((list) => withoutDrawings(list));
  };

  const restore = () => {
    const record = restoreAutosave(docId);
    if (!record) {
      toast.error('자동 저장 복구에 실패했습니다.');
      return;
    }
    if (record.fields) props.setFields(record.fields);
    if (record.strokes) props.setStrokes(record.strokes);
    autosave.restored();
    toast.success('자동 저장된 편집 내용을 복구했습니다.');
  };

  const back = async () => {
    if (readOnly) {
      props.onLeave(false);
      return;
    }
    if (isSignerView) {
      if (await confirm('작성을 취소하고 목록으로 돌아가시겠습니까? 저장되지 않은 변경사항은 사라질 수 있습니다.')) props.onLeave(false);
      return;
    }
    if (props.title.trim()) {
      if (await confirm('작성중인 문서를 내 PC 임시보관함에 저장하고 목록으로 돌아갑니다.')) props.onLeave(true);
      return;
    }
    if (await confirm('제목이 없어 임시 저장할 수 없습니다. 작성한 내용을 버리고 목록으로 돌아가시겠습니까?')) props.onLeave(false);
  };

  const submit = () => {
    const missing = missingRequired(fields, strokes);
    if (missing > 0) {
      toast.error(`필수 항목 ${missing}개를 모두 작성해주세요.`);
      return;
    }
    props.onSubmit();
  };

  // Panning a zoomed page with the left button, outside drawing mode.
  const pan = (e: ReactMouseEvent<HTMLDivElement>) => {
    const area = scroller.current;
    if (!area || zoom <= 1 || drawingMode || e.button !== 0 || e.defaultPrevented) return;
    const start = { x: e.clientX, y: e.clientY, left: area.scrollLeft, top: area.scrollTop };
    const move = (m: MouseEvent) => {
      area.scrollLeft = start.left - (m.clientX - start.x);
      area.scrollTop = start.top - (m.clientY - start.y);
    };
    const up = () => {
      window.removeEventListener('mousemove', move);
      window.removeEventListener('mouseup', up);
    };
    window.addEventListener('mousemove', move);
    window.addEventListener('mouseup', up);
  };

  return (
    <div className="vm-editor">
      <EditorHeader
        readOnly={readOnly}
        signerView={isSignerView}
        isSigned={isSigned}
        syncStatus={props.syncStatus}
        title={props.title}
        setTitle={props.setTitle}
        isSharedSingleDoc={props.isSharedSingleDoc}
        setSharedSingleDoc={props.setSharedSingleDoc}
        zoom={zoom}
        setZoom={props.setZoom}
        isDraftSaved={autosave.saved}
        showRestore={autosave.offer}
        onRestore={restore}
        isSending={props.isSending}
        hasFields={fields.length > 0}
        onBack={() => void back()}
        onSaveTemplate={props.onSaveTemplate}
        onSaveDraft={props.onSaveDraft}
        onOpenSend={props.onOpenSend}
        onSubmit={submit}
      />
      {!readOnly && (
        <Toolbar
          drawingMode={drawingMode}
          setDrawingMode={setDrawingMode}
          isEraser={isEraser}
          setEraser={setEraser}
          penSize={penSize}
          setPenSize={setPenSize}
          canInsertAssets={isTeacher && user.id !== undefined && user.id !== null && user.id !== ''}
          onAddField={addField}
          onInsertAsset={pickAsset}
          onClear={() => void clearDrawing()}
        />
      )}
      <div
        ref={scroller}
        className={`vm-scroll${zoom > 1 && !drawingMode ? ' vm-scroll-grab' : ''}`}
        onMouseDown={pan}
      >
        <PageBox box={box} pages={props.pages} backgroundUrl={props.backgroundUrl} zoom={zoom} printable={readOnly} parts={parts}>
          <DrawingSurface
            active={drawingMode && !readOnly}
            zoom={zoom}
            penSize={penSize}
            isEraser={isEraser}
            onStroke={(stroke) => setStrokes((list) => [...list, stroke])}
          />
          <StrokeLayer strokes={strokes} pages={pageCount} />
          <LiveStrokeLayer pages={pageCount} />
          <div className={`vm-field-layer${drawingMode ? ' vm-field-layer-passive' : ''}`}>
            {fields.filter((field) => !isOptionsField(field)).map((field) => (
              <FieldBox
                key={field.id}
                field={field}
                box={box}
                zoom={zoom}
                readOnly={readOnly}
                deletable={!sentIds.has(String(field.id)) && !signedByOther(field, user.id)}
                designer={!isSignerView}
                signing={signing}
                active={activeSignField === field.id}
                users={users}
                selectedUsers={props.selectedUsers}
                parts={parts}
                onChange={patchField}
                onAssign={assign}
                onDelete={(id) => setFields((list) => list.filter((f) => f.id !== id))}
                onSign={setActiveSignField}
              />
            ))}
          </div>
        </PageBox>
      </div>
      {activeSignField !== null && (
        <SignaturePad
          onCancel={() => setActiveSignField(null)}
          onSave={(dataUrl) => signInto((list) => signWithPad(list, activeSignField, dataUrl, user.id))}
        />
      )}
    </div>
  );
}
