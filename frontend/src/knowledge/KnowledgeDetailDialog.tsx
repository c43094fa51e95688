import { MarkdownView } from '../ui/MarkdownView';
import { toast } from 'sonner';
import { downloadText } from '../ui/downloadText';
import { errorText } from '../ui/errorText';
import { KnowledgeDialog } from './KnowledgeDialog';
import { addedOnThisComputer, type KnowledgeItem } from './knowledgeDocs';
import { extractTodoAndNotifyFromDoc, openLocalKnowledgeFile } from './calls';

// A listed document, or a wiki page opened from the graph and shown as a text document.
export type DetailSubject = { kind: 'doc'; doc: KnowledgeItem } | { kind: 'text'; title: string; markdown: string };

export interface KnowledgeDetailDialogProps {
  subject: DetailSubject;
  offline: boolean;
  signedInName?: string;
  canExtract: boolean;
  onServerDownload(doc: KnowledgeItem): void;
  onClose(): void;
}

export function KnowledgeDetailDialog({ subject, offline, signedInName, canExtract, onServerDownload, onClose }: KnowledgeDetailDialogProps) {
  const doc: KnowledgeItem =
    subject.kind === 'doc'
      ? subject.doc
      : { id: '', title: subject.title, source_type: 'text', markdown_content: subject.markdown, created_at: '' };
  const hasFile = !!doc.file_url;

  const extract = async () => {
    if (!canExtract) {
      toast.error('AI 분석 엔진에 연결할 수 없습니다.');
      return;
    }
    const id = toast.loading('AI가 문서에서 할 일을 추출 중입니다...');
    try {
      await extractTodoAndNotifyFromDoc(doc.title, doc.markdown_content);
      toast.success('할 일 추출이 완료되었습니다! 투두리스트를 확인해 주세요.', { id });
    } catch (err) {
      toast.error(errorText(err, '할 일 추출에 실패했습니다.'), { id });
    }
  };

  const openOffline = async () => {
    try {
      await openLocalKnowledgeFile(doc.id, doc.original_filename ?? '');
    } catch (err) {
      toast.error(errorText(err, '파일을 열 수 없습니다.'));
    }
  };

  return (
    <KnowledgeDialog
      wide
      onClose={onClose}
      title={
        <>
          <i className={`fi ${hasFile ? 'fi-rr-file' : 'fi-rr-document'}`} aria-hidden="true" /> {doc.title}
        </>
      }
    >
      <div className="knowledge-markdown knowledge-detail-body">
        <MarkdownView>{doc.markdown_content}</MarkdownView>
      </div>
      {doc.original_filename && (
        <p className="ui-muted knowledge-muted-inline">
          원본 파일: {doc.original_filename} (서버에는 최적화를 위해 추출된 텍스트만 다운로드 가능합니다)
        </p>
      )}
      <div className="ui-dialog-actions knowledge-dialog-actions">
        {addedOnThisComputer(doc, signedInName) ? (
          <button type="button" className="btn-primary" onClick={() => void extract()}>
            <i className="fi fi-rr-list-check" aria-hidden="true" /> AI 업무 분석 (할 일 추가)
          </button>
        ) : (
          <button type="button" className="btn-secondary" disabled title="자신의 컴퓨터에서 직접 추가한 파일에만 AI 할 일 추출 기능이 지원됩니다.">
            <i className="fi fi-rr-lock" aria-hidden="true" /> AI 업무 분석 (로컬 파일 전용)
          </button>
        )}
        {hasFile ? (
          offline ? (
            <button type="button" className="btn-secondary" onClick={() => void openOffline()}>
              오프라인에서 열기
            </button>
          ) : (
            <button type="button" className="btn-secondary" onClick={() => onServerDownload(doc)}>
              원본 다운로드
            </button>
          )
        ) : (
          <button
            type="button"
            className="btn-secondary"
            onClick={() => downloadText(doc.markdown_content, `${doc.original_filename || doc.title}.txt`, 'text/markdown;charset=utf-8;')}
          >
            <i className="fi fi-rr-download" aria-hidden="true" /> 텍스트 다운로드
          </button>
        )}
        <button type="button" className="btn-secondary" onClick={onClose}>
          닫기
        </button>
      </div>
    </KnowledgeDialog>
  );
}
