// The operations that drive a velmora document through its life: local save and send, resuming a
// draft, delete, recall, resend, opening a received document and submitting it.
import { toast } from 'sonner';
import { parseFields, signerOverlayField, type Field, type Stroke } from '../editor/editorTypes';
import type { Confirm } from '../editor/useConfirm';
import { draftPagesToRefs } from '../draftPages';
import { resumedDraft, signViewState as openSignState } from './openDocs';
import { localDraftPages, pageSource, serverDocPages } from './pageImages';
import { addRecurring, recurrenceName, type Recurrence } from './recurrence';
import { resendTitle } from './resendTitle';
import { fieldsForCopy, outgoingFields, sendRecord } from './sendRecord';
import { announceVelmoraUpdated } from './useVelmoraLists';
import { replyError, replyErrorField, velmoraApi } from './velmoraApi';
import type { DraftRow, LocalDraft, ReceivedEntry, SentDoc } from './velmoraRecords';
import { deleteLocalVelmoraDraft, deleteVelmoraDraft, getLocalVelmoraDraft, saveLocalVelmoraDraft } from '../calls';

export type ViewMode = 'list' | 'selector' | 'page_selector' | 'designer';

// The document open in the editor: a received entry, a draft's list row, or none.
export type ActiveDocument = (Partial<ReceivedEntry> | DraftRow | SentDoc) & { id: string | number; original_file_name?: string };

export interface VelmoraState {
  user: { id?: string | number; role?: string };
  title: string;
  fields: Field[];
  strokes: Stroke[];
  selectedUsers: (string | number)[];
  recurrenceType: Recurrence;
  isMergeSignatures: boolean;
  isSharedSingleDoc: boolean;
  pageImages: string[];
  backgroundUrl: string | null;
  serverBgUrl: string | null;
  editingDraftId: string | null;
  activeDoc: ActiveDocument | null;
}

export interface VelmoraControls {
  // The page's state as it is now (read through a ref, so a late reply sees the latest).
  current(): VelmoraState;
  setFields(fields: Field[]): void;
  setStrokes(strokes: Stroke[]): void;
  setTitle(title: string): void;
  setZoom(zoom: number): void;
  setCurrentPage(page: number): void;
  setSelectedUsers(ids: (string | number)[]): void;
  setMergeSignatures(on: boolean): void;
  setSharedSingleDoc(on: boolean): void;
  setPages(pages: { pageImages: string[]; backgroundUrl: string | null; serverBgUrl: string | null }): void;
  setEditingDraftId(id: string | null): void;
  setActiveDoc(doc: ActiveDocument | null): void;
  setSignerView(on: boolean): void;
  setViewMode(mode: ViewMode): void;
  setPickerOpen(open: boolean): void;
  setSending(busy: boolean): void;
  // The synced state a shared document opens with (live sync).
  setLastSynced(text: string | null): void;
  // A shared document's live sync reads and merges the server's state, and the page shows it.
  catchUpSync?(): Promise<void>;
  confirm: Confirm;
  lists: {
    fetchDocs(): Promise<void>;
    fetchPendingDocs(): Promise<void>;
    fetchLocalDrafts(): Promise<void>;
    reloadAll(): Promise<void>;
  };
}

function message(err: unknown): string {
  if (typeof err === 'string') return err;
  if (err instanceof Error) return err.message;
  return '';
}

const isTeacher = (s: VelmoraState) => s.user.role === 'derezor';

// The local save itself; gives the draft id.
async function saveLocalDraft(s: VelmoraState, fields: Field[]): Promise<string> {
  const pages = localDraftPages(pageSource(s.serverBgUrl, s.backgroundUrl));
  const fileName = s.activeDoc?.original_file_name || '(제목 없음)';
  return saveLocalVelmoraDraft(
    s.editingDraftId ?? '',
    s.title,
    JSON.stringify(fields),
    JSON.stringify(s.strokes),
    JSON.stringify(s.selectedUsers),
    fileName,
    pages,
  );
}

function scrollToTop() {
  try {
    window.scrollTo({ top: 0 });
  } catch {
    // no scrolling here
  }
}

export function velmoraActions(c: VelmoraControls) {
  // A send that did not reach the server keeps the document among the local drafts, since the
  // page has already left the editor.
  const keepAfterFailedSend = async (s: VelmoraState, fields: Field[]) => {
    if (!isTeacher(s)) return;
    try {
      await saveLocalDraft(s, fields);
      await c.lists.fetchLocalDrafts();
    } catch (err) {
      console.error('Failed to keep an unsent velmora document:', err);
    }
  };

  const handleSend = async (isDraft: boolean, _quiet = true) => {
    // The document as it was when sent; the page moves on while the reply is awaited.
    const s = { ...c.current() };
    const title = s.title;
    if (!title.trim()) {
      toast.error('제목을 입력하세요.');
      return;
    }
    if (!isDraft && s.selectedUsers.length === 0) {
      toast.error('수신자를 선택하세요.');
      return;
    }
    if (!isDraft) {
      toast.info('문서를 서버로 전송하고 있습니다...');
      c.setViewMode('list');
      c.setPickerOpen(false);
    }
    c.setSending(true);
    try {
      const pages = Math.max(1, s.pageImages.length);
      const fields = outgoingFields(s.fields, { mergeSignatures: s.isMergeSignatures, sharedSingleDoc: s.isSharedSingleDoc }, s.strokes, pages);
      if (isDraft) {
        if (!isTeacher(s)) return;
        try {
          const id = await saveLocalDraft(s, fields);
          c.setEditingDraftId(id);
          await c.lists.fetchLocalDrafts();
          c.setStrokes([]);
          c.setEditingDraftId(null);
          c.setViewMode('list');
        } catch (err) {
          toast.error(`로컬 임시저장 실패: ${message(err)}`);
        }
        return;
      }
      let response: Response;
      try {
        response = await velmoraApi.send(sendRecord(title, fields, pageSource(s.serverBgUrl, s.backgroundUrl), s.selectedUsers));
      } catch (err) {
        toast.error(`'${title}' 오류: ${message(err) || '알 수 없는 오류'}`);
        await keepAfterFailedSend(s, fields);
        return;
      }
      if (!response.ok) {
        toast.error(`'${title}' 처리 실패: ${await replyError(response)}`);
        await keepAfterFailedSend(s, fields);
        return;
      }
      if (s.editingDraftId) {
        try {
          await deleteLocalVelmoraDraft(s.editingDraftId);
        } catch {
          // the sent document no longer needs it; a leftover draft can be deleted by hand
        }
        c.setEditingDraftId(null);
        await c.lists.fetchLocalDrafts();
      }
      if (s.recurrenceType === 'daily' || s.recurrenceType === 'weekly') {
        addRecurring(s.recurrenceType, title, s.editingDraftId, new Date());
        toast.success(`정기 발송 스케줄이 등록되었습니다 (${recurrenceName(s.recurrenceType)}).`);
      }
      toast.success(`'${title}' 문서 발송이 완료되었습니다!`);
      await Promise.all([c.lists.fetchDocs(), c.lists.fetchPendingDocs()]);
      announceVelmoraUpdated();
    } finally {
      c.setSending(false);
    }
  };

  const resumeDraft = async (row: DraftRow) => {
    try {
      const draft: LocalDraft = await getLocalVelmoraDraft(row.id);
      const resumed = resumedDraft(draft);
      c.setTitle(resumed.title);
      c.setEditingDraftId(draft.id ?? row.id);
      if (resumed.fields && resumed.strokes && resumed.recipients) {
        c.setMergeSignatures(resumed.isMergeSignatures === true);
        c.setSharedSingleDoc(resumed.isSharedSingleDoc === true);
        c.setFields(resumed.fields);
        c.setStrokes(resumed.strokes);
        c.setSelectedUsers(resumed.recipients);
      }
      const stored = await draftPagesToRefs(draft.id ?? row.id, resumed.pages);
      c.setPages({ pageImages: stored.pageImages, backgroundUrl: stored.pageImages[0] ?? null, serverBgUrl: stored.serverBgUrl });
      c.setCurrentPage(0);
      c.setZoom(1);
      c.setActiveDoc(row);
      c.setSignerView(false);
      c.setViewMode('designer');
    } catch {
      toast.error('로컬 임시저장 문서를 불러올 수 없습니다.');
    }
  };

  const handleDeleteDoc = async (id: string | number, isSentDoc: boolean, isLocalDraft: boolean) => {
    if (!(await c.confirm('정말 이 문서를 삭제하시겠습니까?'))) return;
    if (isLocalDraft) {
      try {
        await deleteLocalVelmoraDraft(String(id));
        toast.success('로컬 보관함에서 삭제되었습니다.');
        await c.lists.fetchLocalDrafts();
      } catch {
        toast.error('삭제 중 오류 발생');
      }
      return;
    }
    try {
      const response = await (isSentDoc ? velmoraApi.deleteSent(id) : velmoraApi.deleteReceived(id));
      if (!response.ok) {
        toast.error('삭제 실패');
        return;
      }
      toast.success('삭제되었습니다.');
      await c.lists.reloadAll();
    } catch {
      toast.error('삭제 중 오류 발생');
    }
  };

  const copyToDrafts = (doc: SentDoc, title: string, fileName: string) =>
    saveLocalVelmoraDraft(
      '',
      title,
      JSON.stringify(fieldsForCopy(parseFields(doc.fields_json) ?? [])),
      '[]',
      '[]',
      fileName,
      serverDocPages(doc),
    );

  const handleRecallDoc = async (doc: SentDoc) => {
    if (!(await c.confirm('문서를 회수하시겠습니까? 수신자가 더 이상 서명할 수 없게 되며, 초기 상태로 발송 전 문서에 보관됩니다.'))) return;
    try {
      const response = await velmoraApi.recall(doc.id);
      if (!response.ok) {
        toast.error(`회수 실패: ${(await replyErrorField(response)) || '이미 회수된 문서일 수 있습니다.'}`);
        return;
      }
      try {
        const full = await velmoraApi.doc(doc.id);
        if (full) await copyToDrafts(full, full.title, full.title);
      } catch (err) {
        console.error('Failed to copy recalled doc to local drafts', err);
      }
      toast.success('문서가 회수되었으며 발송 전 문서로 이동되었습니다.');
      await c.lists.reloadAll();
      scrollToTop();
    } catch {
      toast.error('회수 중 오류 발생');
    }
  };

  const handleResendDoc = async (doc: SentDoc) => {
    toast.info('문서를 임시저장함으로 복사하는 중...');
    let full: SentDoc | null;
    try {
      full = await velmoraApi.doc(doc.id);
    } catch {
      full = null;
    }
    if (!full) {
      toast.error('문서 정보를 불러오지 못했습니다.');
      return;
    }
    const title = resendTitle(full.title ?? '', new Date());
    try {
      await copyToDrafts(full, title, full.title ?? '');
    } catch {
      toast.error('로컬 보관함에 복사본을 저장하지 못했습니다.');
      return;
    }
    toast.success(`'${title}' 문서가 발송 전 문서(로컬 임시보관함)에 복사되었습니다!`);
    await c.lists.reloadAll();
    scrollToTop();
  };

  const openSignView = (entry: ReceivedEntry) => {
    if (entry.status === 'recalled') {
      toast.error('발신자가 회수한 문서입니다.');
      return;
    }
    try {
      const state = openSignState(entry);
      c.setPages({ pageImages: state.pages, backgroundUrl: state.pages[0] ?? null, serverBgUrl: null });
      c.setFields(state.fields);
      c.setStrokes(state.strokes);
      c.setLastSynced(state.lastSynced);
      c.setCurrentPage(0);
      c.setZoom(1);
      c.setTitle(entry.title);
      c.setActiveDoc(entry);
      c.setSignerView(true);
      c.setViewMode('designer');
    } catch {
      toast.error('문서를 불러오지 못했습니다.');
    }
  };

  const handleSubmitSignature = async () => {
    if (!c.current().activeDoc) return;
    if (!(await c.confirm('다시 수정할 수 없습니다. 신중하게 확인 후 제출해주세요.'))) return;
    c.setSending(true);
    try {
      // What colleagues added while the question was open is part of what is submitted.
      try {
        await c.catchUpSync?.();
      } catch {
        // submitted as this screen shows it
      }
      const s = c.current();
      const entry = s.activeDoc;
      if (!entry) return;
      const strokeText = s.strokes.length > 0 ? JSON.stringify(s.strokes) : '';
      const signature = strokeText || s.fields.find((f) => f.type === 'signature')?.signatureData || '';
      const fields = strokeText ? [...s.fields, signerOverlayField(s.strokes, Math.max(1, s.pageImages.length))] : s.fields;
      const response = await velmoraApi.submit(entry.id, { signature_image_url: signature, form_data_json: JSON.stringify(fields) });
      if (!response.ok) {
        toast.error(`제출 실패: ${await replyError(response)}`);
        return;
      }
      if (isTeacher(s)) {
        try {
          await deleteVelmoraDraft(String(entry.id));
        } catch {
          // an old signer draft only takes room
        }
      } else {
        try {
          localStorage.removeItem(`velmora_draft_${entry.id}`);
        } catch {
          // nothing stored
        }
      }
      toast.success('제출 완료!');
      c.setViewMode('list');
      await c.lists.fetchPendingDocs();
    } catch (err) {
      toast.error(`제출 중 오류 발생: ${message(err) || '알 수 없는 오류'}`);
    } finally {
      c.setSending(false);
    }
  };

  return { handleSend, resumeDraft, handleDeleteDoc, handleRecallDoc, handleResendDoc, openSignView, handleSubmitSignature };
}
