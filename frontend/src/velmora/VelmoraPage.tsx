// The velmora page: documents prepared for signatures. It switches between the list, the new
// document view, the page selection and the designer, and holds the document being prepared.
import { useEffect, useState } from 'react';
import { toast } from 'sonner';
import type { UserRecord } from '../shell/user';
import { AssetManager } from './assets/AssetManager';
import type { AssetType } from './assets/assetTexts';
import { DesignerSlot } from './DesignerSlot';
import type { ImportedDocument, PageRef, Stroke, VelmoraField, VelmoraTemplate, ViewMode } from './draftTypes';
import { ListViewSlot } from './ListViewSlot';
import { keepSelectedPages } from './pageSelection';
import { PageSelectorView } from './PageSelectorView';
import { SelectorView } from './SelectorView';
import { deleteTemplate, loadTemplates, openTemplate, saveTemplate } from './templates';
import { useDocumentImport } from './useDocumentImport';
import './velmora.css';

interface Props {
  user: UserRecord;
}

const allPages = (count: number) => new Set(Array.from({ length: count }, (_, i) => i));

export function VelmoraPage({ user }: Props) {
  const isTeacher = user.role === 'derezor';
  const userId = typeof user.id === 'string' ? user.id : user.id != null ? String(user.id) : '';

  const [viewMode, setViewMode] = useState<ViewMode>('list');
  const [pageImages, setPageImages] = useState<PageRef[]>([]);
  const [backgroundUrl, setBackgroundUrl] = useState<PageRef | null>(null);
  const [serverBgUrl, setServerBgUrl] = useState<string | null>(null);
  const [fields, setFields] = useState<VelmoraField[]>([]);
  // Strokes, the current page and the draft being edited belong to the editor; the import and the
  // templates only reset them.
  const [, setStrokes] = useState<Stroke[]>([]);
  const [title, setTitle] = useState('');
  const [zoom, setZoom] = useState(1);
  const [, setCurrentPage] = useState(0);
  const [, setEditingDraftId] = useState<string | null>(null);
  const [selectedPages, setSelectedPages] = useState<Set<number>>(new Set());
  const [templates, setTemplates] = useState<VelmoraTemplate[]>([]);
  const [assetDialog, setAssetDialog] = useState<AssetType | null>(null);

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
    setTitle('');
    setCurrentPage(0);
    setZoom(1);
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
        <ListViewSlot
          isTeacher={isTeacher}
          onOpenAssets={setAssetDialog}
          onNewDocument={() => {
            resetForNewDoc();
            setViewMode('selector');
          }}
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
        <DesignerSlot
          title={title}
          pageImages={pageImages}
          backgroundUrl={backgroundUrl}
          zoom={zoom}
          onTitleChange={setTitle}
          onSaveTemplate={onSaveTemplate}
          onBack={() => setViewMode('list')}
        />
      )}
      {assetDialog && <AssetManager type={assetDialog} userId={userId} onClose={() => setAssetDialog(null)} />}
    </div>
  );
}
