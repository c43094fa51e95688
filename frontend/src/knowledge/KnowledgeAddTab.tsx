import { useRef, useState, type Dispatch, type SetStateAction } from 'react';
import { MarkdownView } from '../ui/MarkdownView';
import { toast } from 'sonner';
import { convertFile, newEntry, type ConvertedEntry } from './knowledgeConversion';
import type { KnowledgeForm } from './KnowledgePage';

const kAccept = '.hwp,.hwpx,.pdf,.ppt,.pptx,.txt,.csv,.md,.xlsx,.xls,.odt';

const kStatusLabels: Record<ConvertedEntry['status'], string> = {
  success: '변환 완료',
  converting: '변환 중',
  failed: '실패',
  pending: '대기',
};

export interface KnowledgeAddTabProps {
  form: KnowledgeForm;
  setForm: Dispatch<SetStateAction<KnowledgeForm>>;
  entries: ConvertedEntry[];
  setEntries: Dispatch<SetStateAction<ConvertedEntry[]>>;
  saving: boolean;
  onSave(): void;
  onCancel(): void;
}

function extensionOf(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot >= 0 ? name.slice(dot + 1).toUpperCase() : '';
}

function formOf(entry: ConvertedEntry): KnowledgeForm {
  return { title: entry.title, content: entry.content, fileName: entry.filename, file: entry.file, pages: entry.pages };
}

export function KnowledgeAddTab({ form, setForm, entries, setEntries, saving, onSave, onCancel }: KnowledgeAddTabProps) {
  const [converting, setConverting] = useState(false);
  const [message, setMessage] = useState('');
  const [editingId, setEditingId] = useState<string | null>(null);
  const [preview, setPreview] = useState(false);
  const [pageIndex, setPageIndex] = useState(0);
  const fileInput = useRef<HTMLInputElement>(null);
  const busy = saving || converting;

  const select = (entry: ConvertedEntry | undefined) => {
    setEditingId(entry?.id ?? null);
    setForm(entry ? formOf(entry) : { title: '', content: '', fileName: '', file: null, pages: [] });
    setPageIndex(0);
  };

  const update = (id: string, fields: Partial<ConvertedEntry>) =>
    setEntries((list) => list.map((e) => (e.id === id ? { ...e, ...fields } : e)));

  const convertChosenFiles = async (files: File[]) => {
    if (files.length === 0) return;
    setConverting(true);
    setMessage('파일 분석 중...');
    const now = Date.now();
    const batch = files.map((f, i) => newEntry(f, i, now));
    setEntries((list) => [...list, ...batch]);
    const done: ConvertedEntry[] = [];
    for (const [i, entry] of batch.entries()) {
      update(entry.id, { status: 'converting' });
      setMessage(`[${i + 1} / ${batch.length}] ${entry.filename} 변환 중...`);
      try {
        const { content, pages } = await convertFile(entry.file);
        const converted: ConvertedEntry = { ...entry, content, pages, status: 'success' };
        done.push(converted);
        update(entry.id, { content, pages, status: 'success' });
      } catch (err) {
        console.error('Conversion failed', err);
        update(entry.id, { status: 'failed', selected: false });
        toast.error(`${entry.filename} 변환 중 오류 발생`);
      }
    }
    setConverting(false);
    setMessage('');
    if (done.length > 0) select(done[0]);
    toast.success(`${files.length}개 문서 텍스트 추출 완료. 아래 리스트에서 편집 및 개별 저장이 가능합니다.`);
  };

  const editField = (fields: Partial<Pick<KnowledgeForm, 'title' | 'content'>>) => {
    setForm((f) => ({ ...f, ...fields }));
    if (editingId) update(editingId, fields);
  };

  const remove = (entry: ConvertedEntry) => {
    const rest = entries.filter((e) => e.id !== entry.id);
    setEntries(rest);
    if (entry.id === editingId) select(rest.find((e) => e.status === 'success'));
  };

  const selectedCount = entries.filter((e) => e.selected).length;
  const pages = form.pages;
  const page = Math.min(pageIndex, Math.max(0, pages.length - 1));

  return (
    <section className="knowledge-add">
      <div className="ui-stack knowledge-add-main">
        <label className="form-group knowledge-field">
          제목
          <input
            className="form-input"
            value={form.title}
            placeholder="문서 제목을 입력하세요"
            onChange={(e) => editField({ title: e.target.value })}
          />
        </label>
        <div className="form-group knowledge-field">
          <span>파일 첨부 (옵션)</span>
          <button
            type="button"
            className="ui-dashed knowledge-drop"
            disabled={converting}
            onClick={() => fileInput.current?.click()}
            onDragOver={(e) => e.preventDefault()}
            onDrop={(e) => {
              e.preventDefault();
              if (!converting) void convertChosenFiles([...e.dataTransfer.files]);
            }}
          >
            {converting ? (
              <span className="ui-muted ui-row knowledge-muted">
                <span className="spinner" aria-hidden="true" />
                {message || '파일을 텍스트로 변환 중입니다. HWP 파일의 경우 수 초가 소요될 수 있습니다...'}
              </span>
            ) : (
              <>
                <i className="fi fi-rr-cloud-upload" aria-hidden="true" />
                <strong>{form.fileName || '클릭하여 파일 선택'}</strong>
                <span className="ui-muted ui-row knowledge-muted">지원 포맷: HWP, HWPX, PDF, PPTX, PPT, TXT, CSV, MD, XLSX, XLS, ODT</span>
              </>
            )}
          </button>
          <input
            ref={fileInput}
            type="file"
            multiple
            hidden
            accept={kAccept}
            data-testid="knowledge-file-input"
            onChange={(e) => {
              const files = [...(e.target.files ?? [])];
              e.target.value = '';
              void convertChosenFiles(files);
            }}
          />
        </div>
        {entries.length > 0 && (
          <div className="ui-stack knowledge-entries">
            <div className="ui-page-head knowledge-head">
              <h3 className="ui-heading">
                변환 완료 문서 목록{' '}
                <span className="ui-muted knowledge-muted-inline">
                  {selectedCount} / {entries.length}개 선택됨
                </span>
              </h3>
              <div className="ui-dialog-actions knowledge-dialog-actions">
                <button
                  type="button"
                  className="btn-secondary btn-small knowledge-small-btn"
                  onClick={() => setEntries((list) => list.map((e) => ({ ...e, selected: e.status === 'success' })))}
                >
                  전체 선택
                </button>
                <button
                  type="button"
                  className="btn-secondary btn-small knowledge-small-btn"
                  onClick={() => setEntries((list) => list.map((e) => ({ ...e, selected: false })))}
                >
                  선택 해제
                </button>
                <button
                  type="button"
                  className="btn-secondary btn-small knowledge-small-btn"
                  onClick={() => {
                    setEntries([]);
                    select(undefined);
                  }}
                >
                  전체 초기화
                </button>
              </div>
            </div>
            <ul className="ui-stack ui-plain-list knowledge-entry-list">
              {entries.map((entry) => (
                <li key={entry.id} className={`ui-card ui-row knowledge-entry${entry.id === editingId ? ' knowledge-entry-editing' : ''}`}>
                  <input
                    type="checkbox"
                    aria-label={`${entry.filename} 선택`}
                    checked={entry.selected}
                    disabled={entry.status !== 'success'}
                    onChange={(e) => update(entry.id, { selected: e.target.checked })}
                  />
                  <button
                    type="button"
                    className="ui-row ui-plain-button knowledge-entry-body"
                    disabled={entry.status !== 'success'}
                    onClick={() => select(entry)}
                  >
                    <span className="ui-badge knowledge-badge">{extensionOf(entry.filename)}</span>
                    <span className={`knowledge-entry-status knowledge-entry-${entry.status}`}>{kStatusLabels[entry.status]}</span>
                    <strong>{entry.title}</strong>
                    <span className="ui-muted knowledge-muted-inline">{[...entry.content].length} 자 추출</span>
                    <span className="ui-muted knowledge-muted-inline">{entry.id === editingId ? '편집 중' : '클릭하여 편집'}</span>
                  </button>
                  <button type="button" className="btn-secondary btn-small knowledge-small-btn" onClick={() => remove(entry)}>
                    목록에서 제외
                  </button>
                </li>
              ))}
            </ul>
          </div>
        )}
        <div className="form-group knowledge-field">
          <div className="ui-page-head knowledge-head">
            <span>
              본문 내용 <span className="ui-muted knowledge-muted-inline">(파일 업로드 시 자동 추출 및 추가됨)</span>
            </span>
            <div className="knowledge-mode" role="group" aria-label="본문 보기">
              <button type="button" aria-pressed={!preview} onClick={() => setPreview(false)}>
                작성 모드
              </button>
              <button type="button" aria-pressed={preview} onClick={() => setPreview(true)}>
                미리보기
              </button>
            </div>
          </div>
          <span className="ui-muted knowledge-muted-inline">이 내용이 AI 검색에 활용됩니다.</span>
          {preview ? (
            <div className="knowledge-markdown knowledge-preview">
              {form.content.trim() ? <MarkdownView>{form.content}</MarkdownView> : <p className="ui-muted ui-row knowledge-muted">미리보기할 내용이 없습니다.</p>}
            </div>
          ) : (
            <textarea
              className="form-input knowledge-textarea"
              aria-label="본문 내용"
              value={form.content}
              placeholder="직접 문서를 작성하거나 파일을 업로드하여 텍스트를 추출하세요. (마크다운 문법 지원)"
              onChange={(e) => editField({ content: e.target.value })}
            />
          )}
        </div>
        <div className="ui-dialog-actions knowledge-dialog-actions">
          <button type="button" className="btn-secondary" disabled={busy} onClick={onCancel}>
            취소
          </button>
          <button type="button" className="btn-primary" disabled={busy} onClick={onSave}>
            {saving ? '저장 중...' : '지식베이스에 등록'}
          </button>
        </div>
      </div>
      <aside className="ui-panel ui-stack knowledge-pages-panel">
        <h3 className="ui-heading">
          <i className="fi fi-rr-picture" aria-hidden="true" /> 원본 이미지 미리보기
        </h3>
        {pages.length === 0 ? (
          <p className="ui-dashed knowledge-empty">변환된 이미지가 없습니다.</p>
        ) : (
          <>
            <img className="knowledge-page-image" src={pages[page]} alt={`${page + 1} 페이지`} />
            <div className="ui-row knowledge-pager">
              <button type="button" className="btn-secondary btn-small knowledge-small-btn" disabled={page === 0} onClick={() => setPageIndex(page - 1)}>
                이전
              </button>
              <span>
                {page + 1} / {pages.length}
              </span>
              <button
                type="button"
                className="btn-secondary btn-small knowledge-small-btn"
                disabled={page >= pages.length - 1}
                onClick={() => setPageIndex(page + 1)}
              >
                다음
              </button>
            </div>
          </>
        )}
      </aside>
    </section>
  );
}
