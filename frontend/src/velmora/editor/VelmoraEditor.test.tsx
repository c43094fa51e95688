import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { VelmoraEditor, type VelmoraEditorProps } from './VelmoraEditor';
import { metaOptionsField, senderOverlayField, type Field, type Stroke } from './editorTypes';
import type { EditorParts } from './editorParts';
import { overlayMetaField } from '../importChain';
import { toastTexts, toasts } from '../../testing/toastRecorder';

vi.mock('sonner', async () => (await import('../../testing/toastRecorder')).sonnerModule);

const parts: EditorParts = {
  PageImage: ({ pageRef }) => <img alt={`page ${pageRef}`} />,
  StrokePreview: ({ data, overlay }) => <div data-testid="stroke-preview" data-overlay={String(overlay)}>{data}</div>,
};

interface Seen {
  fields: Field[];
  strokes: Stroke[];
}

function mount(over: Partial<VelmoraEditorProps> & { initialFields?: Field[]; initialStrokes?: Stroke[]; initialZoom?: number } = {}) {
  const seen: Seen = { fields: [], strokes: [] };
  const confirm = vi.fn(async (_message: string) => true);
  function Harness() {
    const [fields, setFields] = useState<Field[]>(over.initialFields ?? []);
    const [strokes, setStrokes] = useState<Stroke[]>(over.initialStrokes ?? []);
    const [zoom, setZoom] = useState(over.initialZoom ?? 1);
    const [title, setTitle] = useState('가정통신문');
    seen.fields = fields;
    seen.strokes = strokes;
    return (
      <VelmoraEditor
        pages={['sqlite:doc_1:0']}
        fields={fields}
        setFields={setFields}
        strokes={strokes}
        setStrokes={setStrokes}
        title={title}
        setTitle={setTitle}
        zoom={zoom}
        setZoom={setZoom}
        isSignerView={false}
        activeDoc={null}
        user={{ id: 't1', role: 'derezor' }}
        users={[{ id: 'u1', name: '김하늘' }]}
        selectedUsers={[]}
        isSharedSingleDoc={false}
        setSharedSingleDoc={() => {}}
        syncStatus={null}
        isSending={false}
        parts={parts}
        confirm={confirm}
        onLeave={() => {}}
        onSaveTemplate={() => {}}
        onSaveDraft={() => {}}
        onOpenSend={() => {}}
        onSubmit={() => {}}
        onPickAsset={() => {}}
        {...over}
      />
    );
  }
  render(<Harness />);
  return { seen, confirm };
}

function placeBox(element: Element, rect: { left: number; top: number; width: number; height: number }) {
  vi.spyOn(element, 'getBoundingClientRect').mockReturnValue({ ...rect, right: rect.left + rect.width, bottom: rect.top + rect.height, x: rect.left, y: rect.top, toJSON: () => ({}) });
}

const text = (id: string, extra: Partial<Field> = {}): Field => ({ id, type: 'text', x: 10, y: 10, width: 200, height: 50, label: '', ...extra });

beforeEach(() => {
  toasts.length = 0;
  localStorage.clear();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('drawing', () => {
  it('at zoom 2 a stroke over the middle of one page lands near (800, 1131); a single click is stored but not drawn', () => {
    const { seen } = mount({ initialZoom: 2 });
    fireEvent.click(screen.getByRole('button', { name: /전체 영역 그리기/ }));
    const surface = screen.getByTestId('velmora-drawing-surface');
    placeBox(surface, { left: 100, top: 50, width: 1600, height: 2262 });

    fireEvent.pointerDown(surface, { clientX: 900, clientY: 1181, pointerId: 1 });
    fireEvent.pointerMove(surface, { clientX: 904, clientY: 1185, pointerId: 1 });
    fireEvent.pointerUp(surface, { pointerId: 1 });
    expect(seen.strokes).toHaveLength(1);
    expect(seen.strokes[0].points[0]).toEqual({ x: 800, y: 1131 });
    expect(seen.strokes[0]).toMatchObject({ size: 3, isEraser: false });

    fireEvent.pointerDown(surface, { clientX: 300, clientY: 300, pointerId: 1 });
    fireEvent.pointerUp(surface, { pointerId: 1 });
    expect(seen.strokes).toHaveLength(2);
    expect(seen.strokes[1].points).toHaveLength(1);
    expect(document.querySelectorAll('.vm-strokes:not(.vm-strokes-live) path')).toHaveLength(1);
  });

  it('"초기화" empties the strokes and the sender overlay of a resumed draft but keeps META_OPTIONS', async () => {
    const meta = metaOptionsField({ mergeSignatures: true, sharedSingleDoc: false });
    const stroke: Stroke = { points: [{ x: 1, y: 1 }, { x: 9, y: 9 }], size: 3, isEraser: false };
    const { seen, confirm } = mount({ initialFields: [meta, senderOverlayField([stroke], 1), text('field_1')], initialStrokes: [stroke] });
    fireEvent.click(screen.getByRole('button', { name: /전체 영역 그리기/ }));
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: '초기화' }));
    });
    expect(confirm).toHaveBeenCalledWith('그린 내용을 모두 초기화 하시겠습니까?');
    expect(seen.strokes).toEqual([]);
    expect(seen.fields.map((f) => f.id)).toEqual(['META_OPTIONS', 'field_1']);
    // Options fields are kept but never drawn.
    expect(document.querySelectorAll('.vm-field')).toHaveLength(1);
  });
});

describe('fields', () => {
  it('adds a text field at 10 %, drags it no further than 90 % and 95 %, and resizes it no smaller than 30 x 30', () => {
    vi.spyOn(Date, 'now').mockReturnValue(1234);
    const { seen } = mount();
    fireEvent.click(screen.getByRole('button', { name: /텍스트 영역 추가/ }));
    expect(seen.fields).toEqual([text('field_1234')]);
    placeBox(document.querySelector('.vm-page-box')!, { left: 0, top: 0, width: 800, height: 1131 });

    const field = document.querySelector('[data-field-id="field_1234"]')!;
    fireEvent.mouseDown(field, { button: 0, clientX: 100, clientY: 100 });
    fireEvent.mouseMove(window, { clientX: 5000, clientY: 9000 });
    fireEvent.mouseUp(window);
    expect(seen.fields[0]).toMatchObject({ x: 90, y: 95 });

    fireEvent.mouseDown(field.querySelector('.vm-field-resize')!, { button: 0, clientX: 0, clientY: 0 });
    fireEvent.mouseMove(window, { clientX: -1000, clientY: -1000 });
    fireEvent.mouseUp(window);
    expect(seen.fields[0]).toMatchObject({ width: 30, height: 30 });

    fireEvent.click(screen.getByRole('button', { name: '영역 삭제' }));
    expect(seen.fields).toEqual([]);
  });

  it('puts a picked stamp into a new 100 x 100 field when every signature field is filled', () => {
    vi.spyOn(Date, 'now').mockReturnValue(77);
    const onPickAsset = vi.fn((_kind: string, insert: (value: string) => void) => insert('data:image/png;base64,STAMP'));
    const filled: Field = { id: 'field_1', type: 'signature', x: 5, y: 5, width: 140, height: 70, label: '', signatureData: 'data:image/png;base64,OLD' };
    const { seen } = mount({ initialFields: [filled], onPickAsset });
    fireEvent.click(screen.getByRole('button', { name: /도장 넣기/ }));
    expect(onPickAsset.mock.calls[0][0]).toBe('stamp');
    expect(seen.fields[1]).toEqual({
      id: 'field_77',
      type: 'signature',
      x: 10,
      y: 10,
      width: 100,
      height: 100,
      label: '내 도장',
      signatureData: 'data:image/png;base64,STAMP',
      isAsset: true,
    });
  });

  it('moves an empty signature field by dragging it without opening the pad; a click opens it', () => {
    const field: Field = { id: 'field_1', type: 'signature', x: 10, y: 10, width: 200, height: 50, label: '' };
    const { seen } = mount({ initialFields: [field] });
    placeBox(document.querySelector('.vm-page-box')!, { left: 0, top: 0, width: 800, height: 1131 });
    const button = screen.getByRole('button', { name: /서명하기/ });
    fireEvent.mouseDown(button, { button: 0, clientX: 100, clientY: 100 });
    fireEvent.mouseMove(window, { clientX: 180, clientY: 213.1 });
    fireEvent.mouseUp(window);
    fireEvent.click(button);
    expect(seen.fields[0].x).toBeCloseTo(20, 6);
    expect(seen.fields[0].y).toBeCloseTo(20, 6);
    expect(screen.queryByRole('dialog')).toBeNull();
    fireEvent.mouseDown(button, { button: 0, clientX: 100, clientY: 100 });
    fireEvent.mouseUp(window);
    fireEvent.click(button);
    screen.getByRole('dialog', { name: '서명하기' });
  });

  it('assigns a signature field to a chosen recipient through its badge', () => {
    const field: Field = { id: 'field_1', type: 'signature', x: 5, y: 5, width: 140, height: 70, label: '' };
    const { seen } = mount({ initialFields: [field], selectedUsers: ['u1'] });
    fireEvent.click(screen.getByTitle('수신자 지정'));
    fireEvent.click(screen.getByRole('menuitem', { name: '김하늘' }));
    expect(seen.fields[0].assignedRecipientId).toBe('u1');
    expect(screen.getByTitle('수신자 지정').textContent).toContain('김하늘');
    fireEvent.click(screen.getByTitle('수신자 지정'));
    fireEvent.click(screen.getByRole('menuitem', { name: '지정 안 함 (누구나)' }));
    expect('assignedRecipientId' in seen.fields[0]).toBe(false);
  });
});

describe('signer view', () => {
  it('refuses a submission while required fields are empty, naming how many', () => {
    const onSubmit = vi.fn();
    mount({
      isSignerView: true,
      activeDoc: { id: 5, recipient_id: 5 },
      initialFields: [text('a', { required: true }), text('b', { required: true }), text('c', { required: true, value: '예' })],
      onSubmit,
    });
    fireEvent.click(screen.getByRole('button', { name: '작성 완료 및 제출' }));
    expect(toasts).toEqual([['error', '필수 항목 2개를 모두 작성해주세요.']]);
    expect(onSubmit).not.toHaveBeenCalled();
  });

  it('in a signed document hides the toolbar and dims a field assigned to someone else', () => {
    const others: Field = { id: 'field_1', type: 'signature', x: 5, y: 5, width: 140, height: 70, label: '', assignedRecipientId: 'u1' };
    mount({ isSignerView: true, activeDoc: { id: 5, recipient_id: 'u2', is_signed: true }, initialFields: [others] });
    expect(screen.queryByRole('toolbar')).toBeNull();
    screen.getByText(/김하늘 서명란/);
    expect(document.querySelector('[data-field-id="field_1"] .vm-sign-label-dimmed')).not.toBeNull();
    expect(screen.getByRole('button', { name: '제출 완료됨' })).toHaveProperty('disabled', true);
    expect(document.getElementById('velmora-print-area')).not.toBeNull();
  });

  it('signs a field on the pad and stores its PNG; an untouched pad is refused; a signature can be wiped and drawn again', () => {
    const context = { beginPath() {}, moveTo() {}, lineTo() {}, stroke() {}, clearRect() {} };
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(context as unknown as CanvasRenderingContext2D);
    vi.spyOn(HTMLCanvasElement.prototype, 'toDataURL').mockReturnValue('data:image/png;base64,SIGNED');
    const field: Field = { id: 'field_1', type: 'signature', x: 5, y: 5, width: 140, height: 70, label: '' };
    const { seen } = mount({ isSignerView: true, activeDoc: { id: 5, recipient_id: 5 }, initialFields: [field] });
    fireEvent.click(screen.getByRole('button', { name: /서명하기/ }));
    fireEvent.click(screen.getByRole('button', { name: '서명 완료' }));
    expect(toasts).toEqual([['error', '내용을 그려주세요.']]);
    expect(seen.fields[0].signatureData).toBeUndefined();

    const pad = screen.getByLabelText('서명 입력판');
    const drawOnPad = () => {
      fireEvent.mouseDown(pad, { clientX: 10, clientY: 10 });
      fireEvent.mouseMove(pad, { clientX: 60, clientY: 40 });
      fireEvent.mouseUp(pad);
    };
    drawOnPad();
    // "지우기" empties the pad again.
    fireEvent.click(screen.getByRole('button', { name: '지우기' }));
    fireEvent.click(screen.getByRole('button', { name: '서명 완료' }));
    expect(toasts).toHaveLength(2);
    drawOnPad();
    fireEvent.click(screen.getByRole('button', { name: '서명 완료' }));
    expect(seen.fields[0].signatureData).toBe('data:image/png;base64,SIGNED');
    expect(screen.queryByRole('dialog')).toBeNull();

    fireEvent.click(screen.getByRole('button', { name: '서명 지우기' }));
    expect(seen.fields[0].signatureData).toBeUndefined();
    fireEvent.click(screen.getByRole('button', { name: /서명하기/ }));
    screen.getByRole('dialog', { name: '서명하기' });
  });

  it("keeps a signer off another assignee's field: no pad, no inserted signature, and no ✕ on the sender's fields", () => {
    vi.spyOn(Date, 'now').mockReturnValue(88);
    const onPickAsset = vi.fn((_kind: string, insert: (value: string) => void) => insert('[[{"x":1,"y":1}]]'));
    const theirs: Field = { id: 'field_1', type: 'signature', x: 5, y: 5, width: 140, height: 70, label: '', assignedRecipientId: 'u1' };
    const mine: Field = { id: 'field_2', type: 'signature', x: 5, y: 30, width: 140, height: 70, label: '', assignedRecipientId: 't1' };
    const note = text('field_3');
    const added = text('field_4');
    const { seen } = mount({
      isSignerView: true,
      activeDoc: { id: 5, recipient_id: 5, fields_json: JSON.stringify([theirs, mine, note]) },
      initialFields: [theirs, mine, note, added],
      onPickAsset,
    });
    expect(screen.queryByRole('button', { name: /김하늘 서명란/ })).toBeNull();
    screen.getByText(/김하늘 서명란/);
    fireEvent.click(screen.getByRole('button', { name: /서명 넣기/ }));
    expect(seen.fields[0]).toEqual(theirs);
    expect(seen.fields[1]).toMatchObject({ id: 'field_2', isAsset: true, signatureData: '[[{"x":1,"y":1}]]' });
    // Only the field the signer added carries "✕".
    const deletable = [...document.querySelectorAll('.vm-field')].filter((el) => el.querySelector('.vm-field-delete')).map((el) => el.getAttribute('data-field-id'));
    expect(deletable).toEqual(['field_4']);
  });

  it.each([
    ['stamp', '도장 넣기'],
    ['signature', '서명 넣기'],
  ])("offers the clear of an inserted %s to its signer only, and a clear gives the field back as it opened", (_, button) => {
    const onPickAsset = vi.fn((_kind: string, insert: (value: string) => void) => insert('data:image/png;base64,MINE'));
    const open: Field = { id: 'field_1', type: 'signature', x: 5, y: 5, width: 140, height: 70, label: '' };
    const colleagues: Field = { id: 'field_2', type: 'signature', x: 5, y: 30, width: 140, height: 70, label: '', signatureData: 'data:image/png;base64,THEIRS', signedBy: 'u1' };
    const sendersStamp: Field = { id: 'field_3', type: 'signature', x: 5, y: 60, width: 100, height: 100, label: '내 도장', isAsset: true, signatureData: 'data:image/png;base64,SENDER' };
    const { seen } = mount({
      isSignerView: true,
      activeDoc: { id: 5, recipient_id: 5, fields_json: JSON.stringify([open, sendersStamp]) },
      initialFields: [open, colleagues, sendersStamp],
      onPickAsset,
    });
    expect(screen.queryByRole('button', { name: '서명 지우기' })).toBeNull();
    // A colleague's signature in a field they added has no "✕" either.
    expect(document.querySelector('[data-field-id="field_2"] .vm-field-delete')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: new RegExp(button) }));
    expect(seen.fields[0]).toMatchObject({ signatureData: 'data:image/png;base64,MINE', isAsset: true, signedBy: 't1' });
    expect(screen.getAllByRole('button', { name: '서명 지우기' })).toHaveLength(1);
    fireEvent.click(screen.getByRole('button', { name: '서명 지우기' }));
    expect(JSON.parse(JSON.stringify(seen.fields))).toEqual([open, colleagues, sendersStamp]);
    screen.getByRole('button', { name: /서명하기/ });
  });

  it.each([
    ['live', '실시간 공유 중'],
    ['retrying', '연결 끊김 · 다시 연결 중...'],
    ['stopped', '연결 끊김'],
    ['connecting', null],
  ] as const)('tags a shared document whose sync is %s', (status, text) => {
    mount({ isSignerView: true, activeDoc: { id: 5, recipient_id: 5 }, syncStatus: status });
    expect(screen.queryByRole('status')?.textContent ?? null).toBe(text);
  });

  it('shows the viewer their own signature at full strength in the read-only view', () => {
    const own: Field = { id: 'field_1', type: 'signature', x: 5, y: 5, width: 140, height: 70, label: '', assignedRecipientId: 't1', signatureData: 'data:image/png;base64,MINE' };
    const others: Field = { id: 'field_2', type: 'signature', x: 5, y: 30, width: 140, height: 70, label: '', assignedRecipientId: 'u1', signatureData: 'data:image/png;base64,THEIRS' };
    // The received entry's row id is no user id.
    mount({ isSignerView: true, activeDoc: { id: 5, recipient_id: 5, is_signed: true }, initialFields: [own, others] });
    for (const el of document.querySelectorAll<HTMLElement>('.vm-field, .vm-field *')) {
      expect(el.style.opacity).toBe('');
      expect(el.classList.contains('vm-sign-label-dimmed')).toBe(false);
    }
    expect(document.querySelectorAll('.vm-field img')).toHaveLength(2);
  });
});

describe('header', () => {
  it.each([
    ['a signed document goes straight back', { isSignerView: true, activeDoc: { id: 5, is_signed: true } }, '가정통신문', null, false],
    ['a signer is asked first', { isSignerView: true, activeDoc: { id: 5 } }, '가정통신문', '작성을 취소하고 목록으로 돌아가시겠습니까? 저장되지 않은 변경사항은 사라질 수 있습니다.', false],
    ["a teacher's titled document is saved", {}, '가정통신문', '작성중인 문서를 내 PC 임시보관함에 저장하고 목록으로 돌아갑니다.', true],
    ['an untitled one is dropped', {}, '', '제목이 없어 임시 저장할 수 없습니다. 작성한 내용을 버리고 목록으로 돌아가시겠습니까?', false],
  ] as const)('back: %s', async (_name, over, title, question, save) => {
    const onLeave = vi.fn();
    const { confirm } = mount({ ...over, onLeave, title, setTitle: () => {} } as Partial<VelmoraEditorProps>);
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: '목록으로' }));
    });
    expect(confirm.mock.calls.map((c) => c[0])).toEqual(question ? [question] : []);
    expect(onLeave).toHaveBeenCalledWith(save);
  });

  it('keeps "발송하기" off without a title or a field and "임시저장" off without a title; zoom steps by 10 %', () => {
    mount({ title: '', setTitle: () => {} });
    expect(screen.getByRole('button', { name: '발송하기' })).toHaveProperty('disabled', true);
    expect(screen.getByRole('button', { name: '임시저장' })).toHaveProperty('disabled', true);
    cleanup();
    mount();
    expect(screen.getByRole('button', { name: '발송하기' })).toHaveProperty('disabled', true);
    fireEvent.click(screen.getByRole('button', { name: /텍스트 영역 추가/ }));
    expect(screen.getByRole('button', { name: '발송하기' })).toHaveProperty('disabled', false);
    fireEvent.click(screen.getByRole('button', { name: '확대' }));
    screen.getByText('110%');
    expect(document.querySelector('.vm-scroll-grab')).not.toBeNull();
  });

  it('pans a zoomed page with the left button outside drawing mode', () => {
    mount({ initialZoom: 1.5 });
    const area = document.querySelector('.vm-scroll') as HTMLElement;
    area.scrollLeft = 100;
    area.scrollTop = 100;
    fireEvent.mouseDown(area, { button: 0, clientX: 500, clientY: 500 });
    fireEvent.mouseMove(window, { clientX: 460, clientY: 430 });
    fireEvent.mouseUp(window);
    expect([area.scrollLeft, area.scrollTop]).toEqual([140, 170]);
  });
});

describe('autosave', () => {
  it('writes 3 s after the last change under velmora_autosave_new and restores into an empty editor', () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date('2026-12-16T09:00:00Z'));
    mount();
    fireEvent.click(screen.getByRole('button', { name: /텍스트 영역 추가/ }));
    act(() => vi.advanceTimersByTime(2000));
    fireEvent.click(screen.getByRole('button', { name: /서명 영역 추가/ }));
    act(() => vi.advanceTimersByTime(2999));
    expect(localStorage.getItem('velmora_autosave_new')).toBeNull();
    act(() => vi.advanceTimersByTime(1));
    const record = JSON.parse(localStorage.getItem('velmora_autosave_new')!);
    expect(record.fields.map((f: Field) => f.type)).toEqual(['text', 'signature']);
    expect(record).toMatchObject({ strokes: [], docId: null });
    screen.getByText('자동 저장됨');
    act(() => vi.advanceTimersByTime(1500));
    expect(screen.queryByText('자동 저장됨')).toBeNull();
    cleanup();

    mount();
    fireEvent.click(screen.getByRole('button', { name: '자동저장 복구' }));
    expect(toastTexts()).toEqual(['자동 저장된 편집 내용을 복구했습니다.']);
    expect(document.querySelectorAll('.vm-field')).toHaveLength(2);
    expect(screen.queryByRole('button', { name: '자동저장 복구' })).toBeNull();
  });

  // What a document opened with, and the record an earlier run left of it.
  const blank = text('t1', { label: '보호자 성명' });
  const filled = text('t1', { label: '보호자 성명', value: '김보호' });
  const line: Stroke = { id: 's1', points: [{ x: 1, y: 2 }, { x: 30, y: 40 }], size: 3, isEraser: false };
  const later: Stroke = { id: 's2', points: [{ x: 5, y: 5 }, { x: 60, y: 9 }], size: 3, isEraser: false };
  const meta = metaOptionsField({ mergeSignatures: true, sharedSingleDoc: false });
  const openings = [
    {
      name: 'a received document',
      props: { isSignerView: true, activeDoc: { id: 'r5', recipient_id: 't1', fields_json: JSON.stringify([blank]) } },
      key: 'velmora_autosave_r5',
      opened: { fields: [blank], strokes: [] as Stroke[] },
      left: { fields: [filled], strokes: [line] },
    },
    {
      name: 'a resumed draft',
      props: { activeDoc: { id: 'draft_3' } },
      key: 'velmora_autosave_draft_3',
      opened: { fields: [meta, blank], strokes: [line] },
      left: { fields: [meta, filled], strokes: [line, later] },
    },
    {
      name: 'a multi-page import',
      props: { pages: ['sqlite:doc_2:0', 'sqlite:doc_2:1', 'sqlite:doc_2:2'] },
      key: 'velmora_autosave_new',
      opened: { fields: [overlayMetaField()], strokes: [] as Stroke[] },
      left: { fields: [overlayMetaField(), filled], strokes: [later] },
    },
  ];
  const record = (state: { fields: Field[]; strokes: Stroke[] }, docId: string | null) =>
    JSON.stringify({ ...state, savedAt: '2026-12-16T08:59:00.000Z', docId });
  // The same document with its keys in another order and the edit and signing marks a sync gave it.
  const syncMarks = { editedAt: 1_700_000_000_000, editedBy: 'pc-2', signedAt: 7, signedIn: 'pc-2', signCleared: [] };
  const reordered = (state: { fields: Field[]; strokes: Stroke[] }) => ({
    strokes: state.strokes.map((s) => Object.fromEntries(Object.entries(s).reverse()) as Stroke),
    fields: state.fields.map((f) => ({ ...syncMarks, ...Object.fromEntries(Object.entries(f).reverse()) }) as unknown as Field),
  });

  it.each(openings)('offers back the record $name left when it differs, and writes nothing over it until restored', ({ props, key, opened, left }) => {
    vi.useFakeTimers();
    const docId = key === 'velmora_autosave_new' ? null : key.slice('velmora_autosave_'.length);
    const kept = record(left, docId);
    localStorage.setItem(key, kept);
    const { seen } = mount({ ...props, initialFields: opened.fields, initialStrokes: opened.strokes });
    const offer = screen.getByRole('button', { name: '자동저장 복구' });
    act(() => vi.advanceTimersByTime(10_000));
    expect(localStorage.getItem(key)).toBe(kept);
    expect(screen.queryByText('자동 저장됨')).toBeNull();

    fireEvent.click(offer);
    expect(toastTexts()).toEqual(['자동 저장된 편집 내용을 복구했습니다.']);
    expect(seen.fields).toEqual(left.fields);
    expect(seen.strokes).toEqual(left.strokes);
    expect(screen.queryByRole('button', { name: '자동저장 복구' })).toBeNull();
  });

  it.each(openings)('offers nothing for a record of $name equal to what it opened with, and leaves it', ({ props, key, opened }) => {
    vi.useFakeTimers();
    const docId = key === 'velmora_autosave_new' ? null : key.slice('velmora_autosave_'.length);
    const kept = record(reordered(opened), docId);
    localStorage.setItem(key, kept);
    mount({ ...props, initialFields: opened.fields, initialStrokes: opened.strokes });
    expect(screen.queryByRole('button', { name: '자동저장 복구' })).toBeNull();
    act(() => vi.advanceTimersByTime(10_000));
    expect(localStorage.getItem(key)).toBe(kept);
  });

  it("keeps the offer until the teacher's own change is written, then writes that", () => {
    vi.useFakeTimers();
    const [received] = openings;
    localStorage.setItem(received.key, record(received.left, 'r5'));
    mount({ ...received.props, initialFields: received.opened.fields });
    fireEvent.change(screen.getByRole('textbox', { name: '보호자 성명' }), { target: { value: '새로 씀' } });
    act(() => vi.advanceTimersByTime(2999));
    expect(JSON.parse(localStorage.getItem(received.key)!).fields).toEqual(received.left.fields);
    screen.getByRole('button', { name: '자동저장 복구' });
    act(() => vi.advanceTimersByTime(1));
    expect(JSON.parse(localStorage.getItem(received.key)!).fields[0].value).toBe('새로 씀');
    expect(screen.queryByRole('button', { name: '자동저장 복구' })).toBeNull();
    screen.getByText('자동 저장됨');
  });

  it('offers no restore for a record that does not parse or holds nothing', () => {
    localStorage.setItem('velmora_autosave_new', '{broken');
    mount();
    expect(screen.queryByRole('button', { name: '자동저장 복구' })).toBeNull();
    cleanup();
    localStorage.setItem('velmora_autosave_new', JSON.stringify({ fields: [], strokes: [], savedAt: '', docId: null }));
    mount();
    expect(screen.queryByRole('button', { name: '자동저장 복구' })).toBeNull();
  });
});
