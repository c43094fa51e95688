import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fetchRouter } from '../../testing/fetchRouter';
import { argsOf, backend, calls, resetBackend } from '../../testing/recordingBackend';
import { toastTexts, toasts } from '../../testing/toastRecorder';
import { metaOptionsField, senderOverlayField, type Field } from '../editor/editorTypes';
import { velmoraActions, type VelmoraControls, type VelmoraState } from './velmoraActions';

vi.mock('sonner', async () => (await import('../../testing/toastRecorder')).sonnerModule);

const p1 = 'data:image/webp;base64,AAAA';
const p2 = 'data:image/webp;base64,BBBB';
const text: Field = { id: 'field_1', type: 'text', x: 10, y: 10, width: 200, height: 50, label: '', value: '안내' };
const sign: Field = { id: 'field_2', type: 'signature', x: 20, y: 40, width: 200, height: 50, label: '', assignedRecipientId: 'u7' };
const stroke = { points: [{ x: 1, y: 1 }, { x: 5, y: 5 }], size: 3, isEraser: false };

function controls(over: Partial<VelmoraState> = {}) {
  const state: VelmoraState = {
    user: { id: 't1', role: 'derezor' },
    title: '체험학습 동의서',
    fields: [text, sign],
    strokes: [stroke],
    selectedUsers: ['u7'],
    recurrenceType: 'once',
    isMergeSignatures: true,
    isSharedSingleDoc: false,
    pageImages: ['sqlite:doc_1:0', 'sqlite:doc_1:1'],
    backgroundUrl: 'sqlite:doc_1:0',
    serverBgUrl: JSON.stringify([p1, p2]),
    editingDraftId: null,
    activeDoc: null,
    ...over,
  };
  const log: string[] = [];
  const set = (name: keyof VelmoraState | string) => (value: unknown) => {
    log.push(name);
    (state as unknown as Record<string, unknown>)[name] = value;
  };
  const c: VelmoraControls = {
    current: () => state,
    setFields: set('fields'),
    setStrokes: set('strokes'),
    setTitle: set('title'),
    setZoom: set('zoom'),
    setCurrentPage: set('currentPage'),
    setSelectedUsers: set('selectedUsers'),
    setMergeSignatures: set('isMergeSignatures'),
    setSharedSingleDoc: set('isSharedSingleDoc'),
    setPages: (pages) => Object.assign(state, pages),
    setEditingDraftId: set('editingDraftId'),
    setActiveDoc: set('activeDoc'),
    setSignerView: set('signerView'),
    setViewMode: set('viewMode'),
    setPickerOpen: set('pickerOpen'),
    setSending: set('sending'),
    setLastSynced: set('lastSynced'),
    confirm: vi.fn(async () => true),
    lists: {
      fetchDocs: vi.fn(async () => {}),
      fetchPendingDocs: vi.fn(async () => {}),
      fetchLocalDrafts: vi.fn(async () => {}),
      reloadAll: vi.fn(async () => {}),
    },
  };
  return { c, state, actions: velmoraActions(c) };
}


beforeEach(() => {
  resetBackend();
  backend({ GetToken: '', SaveLocalVelmoraDraft: 'new-draft', DeleteLocalVelmoraDraft: null, DeleteVelmoraDraft: null });
  toasts.length = 0;
  localStorage.clear();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe('sending', () => {
  it('posts the record, deletes the resumed draft only after the success and announces the change', async () => {
    const heard = vi.fn();
    window.addEventListener('velmora_updated', heard);
    const order: string[] = [];
    const router = fetchRouter({
      'POST /api/plugins/velmora': () => {
        order.push(`post:${argsOf('DeleteLocalVelmoraDraft').length}`);
        return [201, { id: 1 }];
      },
    });
    const { c, state, actions } = controls({ editingDraftId: 'd-5' });
    await actions.handleSend(false);
    order.push(`after:${argsOf('DeleteLocalVelmoraDraft').length}`);

    const body = router.sent('POST', '/api/plugins/velmora')[0].body as Record<string, unknown>;
    expect(body).toMatchObject({ title: '체험학습 동의서', content: 'Doc', background_url: '', background_images_json: JSON.stringify([p1, p2]), requires_signature: true, target_user_ids: ['u7'], is_draft: false });
    expect(JSON.parse(body.fields_json as string).map((f: Field) => f.id)).toEqual(['field_1', 'field_2', 'META_OPTIONS', 'derezor_canvas_overlay']);
    expect(order).toEqual(['post:0', 'after:1']);
    expect(argsOf('DeleteLocalVelmoraDraft')).toEqual([['d-5']]);
    expect(state.editingDraftId).toBeNull();
    expect(toastTexts()).toEqual(['문서를 서버로 전송하고 있습니다...', "'체험학습 동의서' 문서 발송이 완료되었습니다!"]);
    expect(c.lists.fetchDocs).toHaveBeenCalled();
    expect(heard).toHaveBeenCalledTimes(1);
    expect((state as unknown as Record<string, unknown>).viewMode).toBe('list');
    window.removeEventListener('velmora_updated', heard);
  });

  it.each([
    ['an unsuccessful reply', () => [500, { error: 'DB 오류' }] as [number, unknown], "'체험학습 동의서' 처리 실패: DB 오류"],
    ['a request that fails', () => new Error('Failed to fetch'), "'체험학습 동의서' 오류: Failed to fetch"],
  ])('after %s keeps a resumed draft and saves the latest state into it', async (_name, answer, message) => {
    fetchRouter({ 'POST /api/plugins/velmora': answer });
    const { state, actions } = controls({ editingDraftId: 'd-5' });
    await actions.handleSend(false);
    expect(toastTexts()).toContain(message);
    expect(argsOf('DeleteLocalVelmoraDraft')).toEqual([]);
    expect(argsOf('SaveLocalVelmoraDraft')[0].slice(0, 2)).toEqual(['d-5', '체험학습 동의서']);
    expect(state.editingDraftId).toBe('d-5');
  });

  it('keeps a new document that failed to send as a local draft with its pages', async () => {
    fetchRouter({ 'POST /api/plugins/velmora': () => [502, {}] });
    const { actions } = controls();
    await actions.handleSend(false);
    const [id, title, fieldsJson, strokesJson, recipients, fileName, pages] = argsOf('SaveLocalVelmoraDraft')[0] as string[];
    expect([id, title, recipients, fileName, pages]).toEqual(['', '체험학습 동의서', '["u7"]', '(제목 없음)', ['AAAA', 'BBBB']]);
    expect(JSON.parse(fieldsJson).map((f: Field) => f.id)).toEqual(['field_1', 'field_2', 'META_OPTIONS', 'derezor_canvas_overlay']);
    expect(JSON.parse(strokesJson)).toEqual([stroke]);
  });

  it.each([
    [{ title: '  ' }, '제목을 입력하세요.'],
    [{ selectedUsers: [] }, '수신자를 선택하세요.'],
  ])('refuses %j before any request', async (over, message) => {
    const router = fetchRouter({});
    const { actions } = controls(over);
    await actions.handleSend(false);
    expect(toastTexts()).toEqual([message]);
    expect(router.requests).toEqual([]);
  });

  it('registers a weekly recurring send after the success', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-12-16T05:00:00Z'));
    fetchRouter({ 'POST /api/plugins/velmora': () => [201, {}] });
    const { actions } = controls({ recurrenceType: 'weekly', editingDraftId: 'd-5' });
    await actions.handleSend(false);
    vi.useRealTimers();
    const records = JSON.parse(localStorage.getItem('local_recurring_velmoras')!);
    expect(records).toHaveLength(1);
    expect(records[0]).toMatchObject({ templateId: 'd-5', title: '체험학습 동의서', recurrenceType: 'weekly' });
    expect(new Date(records[0].nextSendTime).getDay()).toBe(1);
    expect(toastTexts()).toContain('정기 발송 스케줄이 등록되었습니다 (매주 월요일).');
  });

  it('saves a local draft quietly and returns to the list', async () => {
    const { state, actions } = controls({ activeDoc: { id: 'd-1', original_file_name: '동의서.pdf' }, editingDraftId: 'd-1' });
    await actions.handleSend(true, true);
    const args = argsOf('SaveLocalVelmoraDraft')[0];
    expect(args[0]).toBe('d-1');
    expect(args[5]).toBe('동의서.pdf');
    expect(args[6]).toEqual(['AAAA', 'BBBB']);
    expect(toastTexts()).toEqual([]);
    expect(state.strokes).toEqual([]);
    expect(state.editingDraftId).toBeNull();
    expect((state as unknown as Record<string, unknown>).viewMode).toBe('list');
  });
});

describe('recall and resend', () => {
  const sentDoc = {
    id: 31,
    title: '현장학습 (2026.12.01 발송)',
    status: 'pending',
    created_at: '2026-12-01T00:00:00Z',
    fields_json: JSON.stringify([text, { ...sign, signatureData: 'data:sig' }, metaOptionsField({ mergeSignatures: true, sharedSingleDoc: false }), senderOverlayField([stroke], 1)]),
    background_images_json: JSON.stringify([p1, p2]),
  };

  it('copies a recalled document to the local drafts without signatures or the pen overlay', async () => {
    fetchRouter({ 'PUT /api/plugins/velmora/31/recall': () => [200, {}], 'GET /api/plugins/velmora/31': () => [200, sentDoc] });
    const { c, actions } = controls();
    await actions.handleRecallDoc(sentDoc);
    const [id, title, fieldsJson, strokes, recipients, fileName, pages] = argsOf('SaveLocalVelmoraDraft')[0] as string[];
    expect([id, title, strokes, recipients, fileName, pages]).toEqual(['', sentDoc.title, '[]', '[]', sentDoc.title, ['AAAA', 'BBBB']]);
    expect(JSON.parse(fieldsJson)).toEqual([text, sign, metaOptionsField({ mergeSignatures: true, sharedSingleDoc: false })]);
    expect(toastTexts()).toEqual(['문서가 회수되었으며 발송 전 문서로 이동되었습니다.']);
    expect(c.lists.reloadAll).toHaveBeenCalled();
  });

  it.each([
    [[409, { error: '이미 완료됨' }], '회수 실패: 이미 완료됨'],
    [[409, {}], '회수 실패: 이미 회수된 문서일 수 있습니다.'],
  ])('reports an unsuccessful recall %j', async (reply, message) => {
    fetchRouter({ 'PUT /api/plugins/velmora/31/recall': () => reply as [number, unknown] });
    const { actions } = controls();
    await actions.handleRecallDoc(sentDoc);
    expect(toastTexts()).toEqual([message]);
    expect(calls.filter(([n]) => n === 'SaveLocalVelmoraDraft')).toEqual([]);
  });

  it("resends as a local copy titled with today's date only", async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2026, 11, 16, 10));
    fetchRouter({ 'GET /api/plugins/velmora/31': () => [200, sentDoc] });
    const { actions } = controls();
    await actions.handleResendDoc(sentDoc);
    vi.useRealTimers();
    const args = argsOf('SaveLocalVelmoraDraft')[0];
    expect(args[1]).toBe('현장학습 (2026.12.16 발송)');
    expect(args[5]).toBe(sentDoc.title);
    expect(JSON.parse(args[2] as string).map((f: Field) => f.id)).toEqual(['field_1', 'field_2', 'META_OPTIONS']);
    expect(toastTexts()).toEqual(['문서를 임시저장함으로 복사하는 중...', "'현장학습 (2026.12.16 발송)' 문서가 발송 전 문서(로컬 임시보관함)에 복사되었습니다!"]);
  });
});

describe('signing', () => {
  const received = { id: 77, recipient_id: 77, title: '동의서', status: 'pending', created_at: '', fields_json: JSON.stringify([text, sign]), background_url: p1 };

  it('opens a received entry in the signer view and refuses a recalled one', () => {
    const { state, actions } = controls({ fields: [], strokes: [] });
    actions.openSignView({ ...received, status: 'recalled' });
    expect(toastTexts()).toEqual(['발신자가 회수한 문서입니다.']);
    actions.openSignView(received);
    expect(state).toMatchObject({ pageImages: [p1], backgroundUrl: p1, serverBgUrl: null, title: '동의서', activeDoc: received, viewMode: 'designer', signerView: true });
    expect(state.fields).toEqual([{ ...text, value: undefined }, sign].map((f) => JSON.parse(JSON.stringify(f))));
  });

  it('submits the fields with the signer overlay and drops the signer draft', async () => {
    const router = fetchRouter({ 'POST /api/plugins/velmora/sign/77/submit': () => [200, {}] });
    const signed = { ...sign, signatureData: 'data:image/png;base64,SIG' };
    const { state, actions } = controls({ activeDoc: received, fields: [text, signed], strokes: [stroke], pageImages: [p1] });
    await actions.handleSubmitSignature();
    const body = router.sent('POST', '/api/plugins/velmora/sign/77/submit')[0].body as Record<string, string>;
    expect(body.signature_image_url).toBe(JSON.stringify([stroke]));
    const fields = JSON.parse(body.form_data_json);
    expect(fields.map((f: Field) => f.id)).toEqual(['field_1', 'field_2', 'full_canvas_overlay']);
    expect(fields[2]).toMatchObject({ label: '전체 화면 펜선', width: 800, height: 1131 });
    expect(argsOf('DeleteVelmoraDraft')).toEqual([['77']]);
    expect(toastTexts()).toEqual(['제출 완료!']);
    expect((state as unknown as Record<string, unknown>).viewMode).toBe('list');
  });

  it.each([
    ['while the question is open', 'confirm'],
    ['in the catch-up after it', 'catchUp'],
    ['while the question is open, with a failing catch-up', 'failingCatchUp'],
  ])('submits a colleague\'s stroke that arrived %s', async (_, when) => {
    const router = fetchRouter({ 'POST /api/plugins/velmora/sign/77/submit': () => [200, {}] });
    const { state, c, actions } = controls({ activeDoc: received, fields: [text, sign], strokes: [], pageImages: [p1] });
    const colleague = { ...stroke, id: 'sB' };
    const arrive = () => void (state.strokes = [colleague]);
    c.confirm = vi.fn(async () => (when !== 'catchUp' && arrive(), true));
    let sendingMeanwhile: unknown;
    c.catchUpSync = vi.fn(async () => {
      // The submit button is already off while the catch-up runs.
      sendingMeanwhile = (state as unknown as Record<string, unknown>).sending;
      if (when === 'failingCatchUp') throw new Error('offline');
      if (when === 'catchUp') arrive();
    });
    await actions.handleSubmitSignature();
    expect(c.catchUpSync).toHaveBeenCalledTimes(1);
    expect(sendingMeanwhile).toBe(true);
    const fields = JSON.parse((router.sent('POST', '/api/plugins/velmora/sign/77/submit')[0].body as Record<string, string>).form_data_json);
    expect(fields.find((f: Field) => f.id === 'full_canvas_overlay')?.signatureData).toBe(JSON.stringify([colleague]));
  });

  it("without strokes sends the first signature field's image; other users drop the stored draft key", async () => {
    const router = fetchRouter({ 'POST /api/plugins/velmora/sign/77/submit': () => [400, { error: '이미 제출됨' }] });
    localStorage.setItem('velmora_draft_77', '{}');
    const signed = { ...sign, signatureData: 'data:image/png;base64,SIG' };
    const { actions } = controls({ user: { id: 's1', role: 'staff' }, activeDoc: received, fields: [text, signed], strokes: [] });
    await actions.handleSubmitSignature();
    expect((router.sent('POST', '/api/plugins/velmora/sign/77/submit')[0].body as Record<string, string>).signature_image_url).toBe('data:image/png;base64,SIG');
    expect(toastTexts()).toEqual(['제출 실패: 이미 제출됨']);
    expect(localStorage.getItem('velmora_draft_77')).toBe('{}');
  });
});
