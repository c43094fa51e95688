import { useCallback, useEffect, useRef, useState } from 'react';
import { toast } from 'sonner';
import { offers } from '../bridge';
import { API_BASE, apiFetch, getToken, SCHOOL_RELAY } from '../session/api';
import { downloadUrl } from '../ui/downloadText';
import type { UserRecord } from '../ui/user';
import { knowledgeFileAddress } from './fileAddress';
import { KnowledgeAddTab } from './KnowledgeAddTab';
import { KnowledgeDeleteDialog } from './KnowledgeDeleteDialog';
import { KnowledgeDetailDialog, type DetailSubject } from './KnowledgeDetailDialog';
import { KnowledgeListTab } from './KnowledgeListTab';
import { KnowledgeMapTab } from './KnowledgeMapTab';
import { KnowledgeWikiTab, type WikiPageSummary } from './KnowledgeWikiTab';
import {
  attachmentText,
  localDocRecord,
  recordLocallyUploadedDoc,
  userUploadedSourceType,
  type KnowledgeItem,
} from './knowledgeDocs';
import { enqueueKnowledgeDoc, replayOfflineKnowledgeQueue } from './knowledgeQueue';
import type { ConvertedEntry } from './knowledgeConversion';
import { useWikiStatuses } from './useWikiStatuses';
import './knowledge.css';
import {
  deleteLocalKnowledge,
  getLocalKnowledge,
  getWikiPage,
  getWikiPages,
  indexDocument,
  isPersonalMode,
  openLocalKnowledgeFile,
  syncKnowledge,
} from './calls';

export type KnowledgeTab = 'list' | 'wiki' | 'map' | 'add';

const kDocsPath = '/api/plugins/knowledge/docs';
const kLoadToastId = 'knowledge-load';

const kTabs: Array<[KnowledgeTab, string, string]> = [
  ['list', '등록된 지식 문서', 'fi-rr-document'],
  ['wiki', '위키검색(문서형)', 'fi-rr-book-alt'],
  ['map', '위키 맵 (온톨로지)', 'fi-rr-chart-network'],
  ['add', '새 문서 추가', 'fi-rr-add-document'],
];

export interface KnowledgeForm {
  title: string;
  content: string;
  fileName: string;
  file: File | null;
  pages: string[];
}

export const kEmptyForm: KnowledgeForm = { title: '', content: '', fileName: '', file: null, pages: [] };

export interface KnowledgePageProps {
  user?: Pick<UserRecord, 'name'> | null;
}

function webViewOffline(): boolean {
  return typeof navigator !== 'undefined' && navigator.onLine === false;
}

function asDocs(value: unknown): KnowledgeItem[] {
  return Array.isArray(value) ? (value as KnowledgeItem[]) : [];
}

export function KnowledgePage({ user }: KnowledgePageProps) {
  const [tab, setTab] = useState<KnowledgeTab>('list');
  const [docs, setDocs] = useState<KnowledgeItem[]>([]);
  const [saving, setSaving] = useState(false);
  const [offline, setOffline] = useState(false);
  const [isPersonal, setIsPersonal] = useState(false);
  const [form, setForm] = useState<KnowledgeForm>(kEmptyForm);
  const [entries, setEntries] = useState<ConvertedEntry[]>([]);
  const [detail, setDetail] = useState<DetailSubject | null>(null);
  const [deleting, setDeleting] = useState<KnowledgeItem | null>(null);
  const [wikiPages, setWikiPages] = useState<WikiPageSummary[]>([]);
  const [wikiLoading, setWikiLoading] = useState(false);
  const offlineRef = useRef(false);
  const tabRef = useRef(tab);
  tabRef.current = tab;
  // Saves put documents on top of the latest list, not of the one the save started with.
  const docsRef = useRef(docs);
  docsRef.current = docs;

  const markOffline = useCallback((value: boolean) => {
    offlineRef.current = value;
    setOffline(value);
  }, []);

  const showDocs = (list: KnowledgeItem[]) => {
    docsRef.current = list;
    setDocs(list);
  };

  const loadKnowledgeDocs = useCallback(async () => {
    let mirror: KnowledgeItem[] = [];
    try {
      mirror = asDocs(await getLocalKnowledge());
      showDocs(mirror);
    } catch (err) {
      console.error('Local load failed', err);
    }
    if (offlineRef.current || webViewOffline()) return;
    try {
      const response = await apiFetch(kDocsPath);
      if (response.ok) {
        const list = asDocs(await response.json().catch(() => null));
        showDocs(list);
        markOffline(false);
        const token = await getToken();
        syncKnowledge(JSON.stringify(list), API_BASE, token).catch((err) =>
          console.error('[SyncKnowledge]', err),
        );
        return;
      }
      showDocs(mirror);
      if (response.status === 401 || response.status === 403) {
        toast.error('세션이 만료되었습니다. 로그아웃 후 다시 로그인해 주세요.', { id: kLoadToastId });
        return;
      }
    } catch {
      showDocs(mirror);
    }
    markOffline(true);
    toast.info('오프라인 모드로 로컬 저장된 데이터를 사용합니다.', { id: kLoadToastId });
  }, [markOffline]);

  const loadWikiPages = useCallback(async () => {
    setWikiLoading(true);
    try {
      const pages: WikiPageSummary[] | null = await getWikiPages();
      setWikiPages(Array.isArray(pages) ? pages : []);
    } catch (err) {
      console.error('Failed to load wiki pages', err);
    } finally {
      setWikiLoading(false);
    }
  }, []);

  const { statuses, retry } = useWikiStatuses(docs, () => {
    if (tabRef.current === 'wiki') void loadWikiPages();
  });

  useEffect(() => {
    isPersonalMode()
      .then((v) => setIsPersonal(v === true))
      .catch(() => {});
    if (tab === 'list') void loadKnowledgeDocs();
  }, [tab, loadKnowledgeDocs]);

  useEffect(() => {
    const onOffline = () => markOffline(true);
    const onOnline = () => {
      markOffline(false);
      if (tabRef.current === 'list') void loadKnowledgeDocs();
    };
    window.addEventListener('server-offline', onOffline);
    window.addEventListener('server-online', onOnline);
    return () => {
      window.removeEventListener('server-offline', onOffline);
      window.removeEventListener('server-online', onOnline);
    };
  }, [markOffline, loadKnowledgeDocs]);

  useEffect(() => {
    if (offline) return;
    void replayOfflineKnowledgeQueue().then((sent) => {
      if (sent === 0) return;
      toast.success(`${sent}개의 오프라인 등록 문서가 서버와 동기화되었습니다.`);
      void loadKnowledgeDocs();
    });
  }, [offline, loadKnowledgeDocs]);

  // Mirrors the whole list and indexes the new document; the save counts either way.
  const mirrorAndIndex = async (doc: KnowledgeItem, sourceType: string, label: string) => {
    const list = [doc, ...docsRef.current];
    showDocs(list);
    recordLocallyUploadedDoc(doc.id);
    // A failed mirror must not keep the document out of the search.
    try {
      await syncKnowledge(JSON.stringify(list), API_BASE, await getToken());
    } catch (err) {
      console.error(label, err);
    }
    try {
      await indexDocument(doc.id, doc.title, userUploadedSourceType(sourceType), doc.markdown_content);
    } catch (err) {
      console.error(label, err);
    }
  };

  const keepOffline = async (fields: Omit<KnowledgeItem, 'id' | 'created_at' | 'user'>, withRandomPart: boolean) => {
    const doc = localDocRecord(
      {
        title: fields.title,
        source_type: fields.source_type,
        original_filename: fields.original_filename ?? '',
        markdown_content: fields.markdown_content,
      },
      withRandomPart,
    );
    recordLocallyUploadedDoc(doc.id);
    enqueueKnowledgeDoc(doc);
    await mirrorAndIndex(doc, fields.source_type, '[Offline Syncing]');
  };

  const finishSave = () => {
    setForm(kEmptyForm);
    setEntries([]);
    setTab('list');
  };

  const saveEntries = async () => {
    const chosen = entries.filter((e) => e.selected && e.status === 'success');
    if (chosen.length === 0) {
      toast.error('선택되고 변환이 완료된 문서가 없습니다.');
      return;
    }
    if (chosen.some((e) => !e.title.trim())) {
      toast.error('선택된 문서 중 제목이 비어 있는 항목이 있습니다.');
      return;
    }
    let saved = 0;
    try {
      for (const entry of chosen) {
        const content = entry.content.trim() || attachmentText(entry.filename);
        if (offlineRef.current || webViewOffline()) {
          await keepOffline(
            { title: entry.title, source_type: 'file', original_filename: entry.filename, markdown_content: content },
            true,
          );
          saved += 1;
          continue;
        }
        const body = new FormData();
        body.append('title', entry.title);
        body.append('source_type', 'file');
        body.append('original_filename', entry.filename);
        body.append('content', content);
        body.append('file', entry.file, entry.filename);
        const response = await apiFetch(kDocsPath, { method: 'POST', body });
        if (!response.ok) continue;
        const doc = (await response.json()) as KnowledgeItem;
        await mirrorAndIndex(doc, doc.source_type, '[Online Syncing]');
        saved += 1;
      }
    } catch (err) {
      console.error('Failed to save documents', err);
      toast.error('등록 처리 중 오류가 발생했습니다.');
      return;
    }
    if (saved > 0) {
      toast.success(`${saved}개의 문서가 지식베이스에 성공적으로 등록되었습니다.`);
      finishSave();
    } else {
      toast.error('등록에 실패했습니다.');
    }
  };

  const saveText = async () => {
    if (!form.title.trim()) {
      toast.error('제목을 입력해주세요.');
      return;
    }
    const fields = { title: form.title, source_type: 'text', original_filename: '', markdown_content: form.content.trim() };
    if (offlineRef.current || webViewOffline()) {
      await keepOffline(fields, false);
      finishSave();
      return;
    }
    let response: Response;
    try {
      response = await apiFetch(kDocsPath, {
        method: 'POST',
        body: JSON.stringify({ title: fields.title, source_type: 'text', original_filename: '', content: fields.markdown_content }),
      });
    } catch {
      markOffline(true);
      toast.info('오프라인 상태입니다. 기기에 우선 저장되며, 온라인 시 자동 등록됩니다.', { duration: 5000 });
      await keepOffline(fields, false);
      finishSave();
      return;
    }
    if (!response.ok) {
      toast.error('등록 실패');
      return;
    }
    const doc = (await response.json()) as KnowledgeItem;
    await mirrorAndIndex(doc, doc.source_type, '[Online Syncing]');
    toast.success('문서가 지식베이스에 등록되었습니다.');
    finishSave();
  };

  const save = async () => {
    setSaving(true);
    try {
      if (entries.length > 0) await saveEntries();
      else await saveText();
    } catch (err) {
      console.error('Failed to save documents', err);
      toast.error('등록 처리 중 오류가 발생했습니다.');
    } finally {
      setSaving(false);
    }
  };

  const serverDownload = (doc: KnowledgeItem) => {
    downloadUrl(knowledgeFileAddress(SCHOOL_RELAY, doc.file_url ?? ''), doc.original_filename || 'download');
  };

  const openKnowledgeFile = async (doc: KnowledgeItem) => {
    if (!doc.file_url) return;
    try {
      await openLocalKnowledgeFile(doc.id, doc.original_filename ?? '');
    } catch {
      console.log('Local file not found, trying server download...');
      if (offlineRef.current) {
        toast.error('파일이 아직 동기화되지 않았거나 서버와 연결할 수 없는 상태입니다.');
        return;
      }
      serverDownload(doc);
    }
  };

  const confirmDelete = async (doc: KnowledgeItem) => {
    try {
      if (isPersonal) {
        await deleteLocalKnowledge(doc.id);
        toast.success('로컬 문서가 삭제되었습니다.');
      } else {
        const response = await apiFetch(`${kDocsPath}/${encodeURIComponent(doc.id)}`, { method: 'DELETE' });
        if (!response.ok) throw new Error(`HTTP ${response.status}`);
        toast.success('문서가 삭제되었습니다.');
      }
      setDeleting(null);
      void loadKnowledgeDocs();
    } catch (err) {
      console.error('Failed to delete a document', err);
      toast.error('삭제 실패');
    }
  };

  const openWikiFromGraph = async (wikiId: string) => {
    try {
      const page: { topic: string; content: string } = await getWikiPage(wikiId);
      setDetail({ kind: 'text', title: page.topic, markdown: page.content });
    } catch {
      toast.error('해당 내용의 위키 문서를 불러오지 못했습니다.');
    }
  };

  return (
    <div className="ui-stack knowledge-page">
      <div className="ui-tabs knowledge-tabs" role="tablist" aria-label="업무 규칙/정보">
        {kTabs.map(([id, label, icon]) => (
          <button key={id} type="button" role="tab" aria-selected={tab === id} onClick={() => setTab(id)}>
            <i className={`fi ${icon}`} aria-hidden="true" /> {label}
          </button>
        ))}
      </div>
      {tab === 'list' && (
        <KnowledgeListTab
          docs={docs}
          saving={saving}
          offline={offline}
          isPersonal={isPersonal}
          statuses={statuses}
          onOpenDetail={(doc) => setDetail({ kind: 'doc', doc })}
          onOpenFile={(doc) => void openKnowledgeFile(doc)}
          onRetryWiki={retry}
          onDelete={setDeleting}
        />
      )}
      {tab === 'wiki' && (
        <KnowledgeWikiTab
          pages={wikiPages}
          loading={wikiLoading}
          docs={docs}
          onReload={loadWikiPages}
          onOpenFile={(doc) => void openKnowledgeFile(doc)}
        />
      )}
      {tab === 'map' && <KnowledgeMapTab onOpenWiki={(id) => void openWikiFromGraph(id)} />}
      {tab === 'add' && (
        <KnowledgeAddTab
          form={form}
          setForm={setForm}
          entries={entries}
          setEntries={setEntries}
          saving={saving}
          onSave={() => void save()}
          onCancel={() => {
            setForm(kEmptyForm);
            setEntries([]);
            setTab('list');
          }}
        />
      )}
      {detail && (
        <KnowledgeDetailDialog
          subject={detail}
          offline={offline}
          signedInName={user?.name}
          canExtract={offers('ExtractTodoAndNotifyFromDoc')}
          onServerDownload={serverDownload}
          onClose={() => setDetail(null)}
        />
      )}
      {deleting && (
        <KnowledgeDeleteDialog
          doc={deleting}
          isPersonal={isPersonal}
          onConfirm={() => void confirmDelete(deleting)}
          onClose={() => setDeleting(null)}
        />
      )}
    </div>
  );
}
