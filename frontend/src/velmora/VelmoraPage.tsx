// The velmora page: documents prepared for signatures. It switches between the list, the new
// document view, the page selection and the designer, and holds the document being prepared.
import { useEffect, useRef, useState } from 'react';
import { toast } from 'sonner';
import type { UserRecord } from '../ui/user';
import { AssetManager } from './assets/AssetManager';
import { AssetPicker } from './assets/AssetPicker';
import type { AssetType } from './assets/assetTexts';
import { StrokePreview } from './assets/StrokePreview';
import type { ImportedDocument, PageRef, Stroke, VelmoraField, VelmoraTemplate, ViewMode } from './draftTypes';
import type { EditorParts } from './editor/editorParts';
import { isSharedDoc, parseFields } from './editor/editorTypes';
import { useConfirm } from './editor/useConfirm';
import { VelmoraEditor } from './editor/VelmoraEditor';
import { LazyPage } from './LazyPage';
import { ListView } from './list/ListView';
import { RecipientPicker } from './list/RecipientPicker';
import { RecurringList } from './list/RecurringList';
import type { ResultData } from './list/resultPages';
import { ResultViewer } from './list/ResultViewer';
import { StatusDialog } from './list/StatusDialog';
import type { Recurrence } from './send/recurrence';
import { useLiveSync } from './send/useLiveSync';
import { useVelmoraActions } from './send/useVelmoraActions';
import { useVelmoraLists } from './send/useVelmoraLists';
import type { ActiveDocument } from './send/velmoraActions';
import type { SentDoc } from './send/velmoraRecords';
import { keepSelectedPages } from './pageSelection';
import { PageSelectorView } from './PageSelectorView';
import { SelectorView } from './SelectorView';
import { deleteTemplate, loadTemplates, openTemplate, saveTemplate } from './templates';
import { useDocumentImport } from './useDocumentImport';
import './velmora.css';

// How long a submission waits for a shared document's catch-up before it goes as shown.
const kCatchUpWaitMs = 5000;

interface Props {
  user: UserRecord;
}

const allPages = (count: number) => new Set(Array.from({ length: count }, (_, i) => i));

const kEditorParts: EditorParts = { PageImage: LazyPage, StrokePreview };

export function VelmoraPage({ user }: Props) {
  const isTeacher = user.role === 'derezor';
  const userId = typeof user.id === 'string' ? user.id : user.id != null ? String(user.id) : '';

  const [viewMode, setViewMode] = useState<ViewMode>('list');
  const [pageImages, setPageImages] = useState<PageRef[]>([]);
  const [backgroundUrl, setBackgroundUrl] = useState<PageRef | null>(null);
  const [serverBgUrl, setServerBgUrl] = useState<string | null>(null);
  const [fields, setFields] = useState<VelmoraField[]>([]);
  const [strokes, setStrokes] = useState<Stroke[]>([]);
  const [title, setTitle] = useState('');
  const [zoom, setZoom] = useState(1);
  const [, setCurrentPage] = useState(0);
  const [editingDraftId, setEditingDraftId] = useState<string | null>(null);
  const [selectedUsers, setSelectedUsers] = useState<(string | number)[]>([]);
  const [recurrenceType, setRecurrenceType] = useState<Recurrence>('once');
  const [isMergeSignatures, setMergeSignatures] = useState(true);
  const [isSharedSingleDoc, setSharedSingleDoc] = useState(false);
  const [activeDoc, setActiveDoc] = useState<ActiveDocument | null>(null);
  const [isSignerView, setSignerView] = useState(false);
  const [pickerOpen, setPickerOpen] = useState(false);
  const [isSending, setSending] = useState(false);
  const [lastSynced, setLastSynced] = useState<string | null>(null);
  const [statusDoc, setStatusDoc] = useState<SentDoc | null>(null);
  const [result, setResult] = useState<ResultData | null>(null);
  const [assetPick, setAssetPick] = useState<{ type: AssetType; insert(value: string): void } | null>(null);
  const [selectedPages, setSelectedPages] = useState<Set<number>>(new Set());
  const [templates, setTemplates] = useState<VelmoraTemplate[]>([]);
  const [assetDialog, setAssetDialog] = useState<AssetType | null>(null);

  const lists = useVelmoraLists(isTeacher);
  // Set once the live sync below exists; a submission runs its catch-up first.
  const catchUpSync = useRef<() => Promise<void>>(async () => {});
  const { confirm, dialog: confirmDialog } = useConfirm();
  const actions = useVelmoraActions(
    { user, title, fields, strokes, selectedUsers, recurrenceType, isMergeSignatures, isSharedSingleDoc, pageImages, backgroundUrl, serverBgUrl, editingDraftId, activeDoc },
    {
      setFields,
      setStrokes,
      setTitle,
      setZoom,
      setCurrentPage,
      setSelectedUsers,
      setMergeSignatures,
      setSharedSingleDoc,
      setPages: (p) => {
        setPageImages(p.pageImages);
        setBackgroundUrl(p.backgroundUrl);
        setServerBgUrl(p.serverBgUrl);
      },
      setEditingDraftId,
      setActiveDoc,
      setSignerView,
      setViewMode,
      setPickerOpen,
      setSending,
      setLastSynced,
      catchUpSync: () => catchUpSync.current(),
    },
    confirm,
    lists,
  );
  const sentFields = parseFields(activeDoc?.fields_json) ?? [];
  // Shared by the options the document was sent with; a synced state may leave them out.
  // A submitted copy shows what was submitted and takes no part in it.
  const syncEnabled =
    viewMode === 'designer' &&
    isSignerView &&
    isSharedDoc(sentFields) &&
    activeDoc?.id !== undefined &&
    (activeDoc as { is_signed?: boolean }).is_signed !== true;
  const liveSync = useLiveSync({
    enabled: syncEnabled,
    docId: activeDoc?.id,
    userId: user.id,
    fields,
    strokes,
    setFields,
    setStrokes,
    lastSynced,
    order: sentFields.map((f) => String(f.id)),
  });

  catchUpSync.current = async () => {
    if (!syncEnabled) return;
    // A server that holds the read does not hold the submission for long.
    await Promise.race([liveSync.catchUp(), new Promise((resolve) => setTimeout(resolve, kCatchUpWaitMs))]);
    // The merged state reaches the page's state on its next render.
    await new Promise((resolve) => setTimeout(resolve, 0));
  };

  const startEditing = () => {
    setStrokes([]);
    setCurrentPage(0);
    setZoom(1);
  };

  const importer = useDocumentImport((doc: ImportedDocument) => {
    setPageImages(doc.pageImages);
    setServerBgUrl(doc.serverBgUrl);
    setBackgroundUrl(doc.pageImages[0] ?? null);
    setFields(doc.fields);
    startEditing();
    setSelectedPages(allPages(doc.pageImages.length));
    setViewMode('page_selector');
  });

  useEffect(() => {
    if (viewMode === 'selector') setTemplates(loadTemplates());
  }, [viewMode]);

  const resetForNewDoc = () => {
    importer.forgetFile();
    setFields([]);
    setStrokes([]);
    setBackgroundUrl(null);
    setServerBgUrl(null);
    setPageImages([]);
    setEditingDraftId(null);
    setSignerView(false);
    setActiveDoc(null);
    setTitle('');
    setSelectedUsers([]);
    setSharedSingleDoc(false);
    setMergeSignatures(true);
    setCurrentPage(0);
    setZoom(1);
  };

  const leaveEditor = (saveDraft: boolean) => {
    if (saveDraft) {
      void actions.handleSend(true, true);
      return;
    }
    setActiveDoc(null);
    setEditingDraftId(null);
    setViewMode('list');
  };

  const finishSelection = () => {
    if (selectedPages.size === 0) {
      toast.error('최소 1개 이상의 페이지를 선택해야 합니다.');
      return;
    }
    const kept = keepSelectedPages(pageImages, serverBgUrl, selectedPages);
    setPageImages(kept.pageImages);
    setServerBgUrl(kept.serverBgUrl);
    setBackgroundUrl(kept.pageImages[0] ?? null);
    setViewMode('designer');
  };

  const toggle = (i: number) =>
    setSelectedPages((old) => {
      const next = new Set(old);
      if (next.has(i)) next.delete(i);
      else next.add(i);
      return next;
    });

  const onSaveTemplate = () => {
    if (!title.trim()) {
      toast.error('템플릿 제목을 입력해주세요.');
      return;
    }
    try {
      saveTemplate(title, fields, pageImages, serverBgUrl);
      toast.success('템플릿 라이브러리에 저장되었습니다.');
    } catch (err) {
      console.error('[Velmora] template save failed:', err);
      toast.error('템플릿 저장에 실패했습니다. 저장 공간이 부족합니다.');
    }
  };

  const onUseTemplate = (t: VelmoraTemplate) => {
    try {
      const opened = openTemplate(t);
      setFields(opened.fields);
      setPageImages(opened.pageImages);
      setBackgroundUrl(opened.backgroundUrl);
      setServerBgUrl(opened.serverBgUrl);
      setTitle(opened.title);
      setEditingDraftId(null);
      startEditing();
      setViewMode('designer');
      toast.success('템플릿을 성공적으로 불러왔습니다.');
    } catch {
      toast.error('템플릿 불러오기 실패');
    }
  };

  const onDeleteTemplate = (t: VelmoraTemplate) => {
    deleteTemplate(t.id);
    setTemplates(loadTemplates());
    toast.success('템플릿이 삭제되었습니다.');
  };

  return (
    <div className="velmora-page">
      {viewMode === 'list' && (
        <ListView
          isTeacher={isTeacher}
          localDrafts={lists.localDrafts}
          docs={lists.docs}
          pendingDocs={lists.pendingDocs}
          onOpenAssetManager={setAssetDialog}
          onNewDoc={() => {
            resetForNewDoc();
            setViewMode('selector');
          }}
          onResumeDraft={(row) => void actions.resumeDraft(row)}
          onDelete={(id, isSentDoc, isLocalDraft) => void actions.handleDeleteDoc(id, isSentDoc, isLocalDraft)}
          onOpenStatus={(doc) => {
            setActiveDoc(doc);
            setStatusDoc(doc);
          }}
          onResend={actions.handleResendDoc}
          onRecall={(doc) => void actions.handleRecallDoc(doc)}
          onOpenSign={actions.openSignView}
        />
      )}
      {viewMode === 'selector' && (
        <SelectorView
          selectedFile={importer.selectedFile}
          isConverting={importer.isConverting}
          convertProgress={importer.convertProgress}
          templates={templates}
          onBack={() => setViewMode('list')}
          onFileChange={importer.handleFileSelect}
          onForgetFile={importer.forgetFile}
          onProcess={() => void importer.handleProcessDocument()}
          onUseTemplate={onUseTemplate}
          onDeleteTemplate={onDeleteTemplate}
          recurring={<RecurringList />}
        />
      )}
      {viewMode === 'page_selector' && (
        <PageSelectorView
          pageImages={pageImages}
          selected={selectedPages}
          onToggle={toggle}
          onSelectAll={() => setSelectedPages(allPages(pageImages.length))}
          onSelectNone={() => setSelectedPages(new Set())}
          onCancel={() => setViewMode('selector')}
          onDone={finishSelection}
        />
      )}
      {viewMode === 'designer' && (
        <VelmoraEditor
          pages={pageImages}
          backgroundUrl={backgroundUrl}
          fields={fields}
          setFields={setFields}
          strokes={strokes}
          setStrokes={setStrokes}
          title={title}
          setTitle={setTitle}
          zoom={zoom}
          setZoom={setZoom}
          isSignerView={isSignerView}
          activeDoc={activeDoc}
          user={user}
          users={lists.allUsers}
          selectedUsers={selectedUsers}
          isSharedSingleDoc={isSharedSingleDoc}
          setSharedSingleDoc={setSharedSingleDoc}
          syncStatus={syncEnabled ? liveSync.status : null}
          isSending={isSending}
          parts={kEditorParts}
          confirm={confirm}
          onLeave={leaveEditor}
          onSaveTemplate={onSaveTemplate}
          onSaveDraft={() => void actions.handleSend(true, true)}
          onOpenSend={() => setPickerOpen(true)}
          onSubmit={() => void actions.handleSubmitSignature()}
          onPickAsset={(type, insert) => setAssetPick({ type, insert })}
        />
      )}
      {pickerOpen && (
        <RecipientPicker
          users={lists.allUsers}
          selectedUsers={selectedUsers}
          setSelectedUsers={setSelectedUsers}
          recurrenceType={recurrenceType}
          setRecurrenceType={setRecurrenceType}
          isSending={isSending}
          onClose={() => setPickerOpen(false)}
          onSend={() => void actions.handleSend(false)}
        />
      )}
      {statusDoc && <StatusDialog doc={statusDoc} onClose={() => setStatusDoc(null)} onOpenResult={setResult} />}
      {result && <ResultViewer data={result} parts={kEditorParts} onClose={() => setResult(null)} />}
      {assetPick && (
        <AssetPicker
          type={assetPick.type}
          userId={userId}
          onSelect={(value) => {
            assetPick.insert(value);
            setAssetPick(null);
          }}
          onClose={() => setAssetPick(null)}
        />
      )}
      {confirmDialog}
      {assetDialog && <AssetManager type={assetDialog} userId={userId} onClose={() => setAssetDialog(null)} />}
    </div>
  );
}
