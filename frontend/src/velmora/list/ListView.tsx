import { useState, type ReactNode } from 'react';
import { toast } from 'sonner';
import { isSharedDoc, parseFields } from '../editor/editorTypes';
import type { DraftRow, ReceivedEntry, SentDoc } from '../send/velmoraRecords';
import { localDate } from '../../ui/localDates';
import { useOneShot } from '../../ui/useOneShot';
import { matchesSearch, pageOf } from './listPaging';
import { Pager } from './Pager';
import './list.css';

export interface ListViewProps {
  isTeacher: boolean;
  localDrafts: DraftRow[];
  docs: SentDoc[];
  pendingDocs: ReceivedEntry[];
  onNewDoc(): void;
  onOpenAssetManager(kind: 'signature' | 'stamp'): void;
  onResumeDraft(row: DraftRow): void;
  onDelete(id: string | number, isSentDoc: boolean, isLocalDraft: boolean): void;
  onOpenStatus(doc: SentDoc): void;
  // A promise holds the button disabled until the copy is made.
  onResend(doc: SentDoc): Promise<void> | void;
  onRecall(doc: SentDoc): void;
  onOpenSign(entry: ReceivedEntry): void;
}

function Column({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="vm-column ui-panel ui-stack" aria-label={title}>
      <h3 className="ui-heading">{title}</h3>
      {children}
    </section>
  );
}

function Card({ tags, date, title, children, dim }: { tags: ReactNode; date: string; title: string; children: ReactNode; dim?: boolean }) {
  return (
    <article className={`vm-card ui-card${dim ? ' vm-card-dim' : ''}`}>
      <div className="vm-card-top">
        <div className="vm-card-tags ui-row">{tags}</div>
        <time>{date}</time>
      </div>
      <div className="vm-card-title">{title}</div>
      <div className="vm-card-actions ui-row">{children}</div>
    </article>
  );
}

export function ListView(props: ListViewProps) {
  const { isTeacher } = props;
  const [searchQuery, setSearchQuery] = useState('');
  const [draftsPage, setDraftsPage] = useState(1);
  const [sentPage, setSentPage] = useState(1);
  const [receivedPage, setReceivedPage] = useState(1);
  // One copy per press, however often it is pressed while the document is read.
  const resend = useOneShot((doc: SentDoc) => props.onResend(doc));

  const search = (text: string) => {
    setSearchQuery(text);
    setDraftsPage(1);
    setSentPage(1);
    setReceivedPage(1);
  };
  const drafts = props.localDrafts.filter((d) => matchesSearch(d.title, searchQuery));
  const sent = props.docs.filter((d) => d.status !== 'draft' && matchesSearch(d.title, searchQuery));
  const received = props.pendingDocs.filter((d) => matchesSearch(d.title, searchQuery));

  const draftList = (
    <Column title="발송 전 문서">
      {drafts.length === 0 ? (
        <p className="vm-empty ui-muted">로컬에 임시저장된 문서가 없습니다.</p>
      ) : (
        pageOf(drafts, draftsPage).map((row) => (
          <Card key={row.id} tags={<span className="vm-tag ui-badge is-muted">내 PC 임시보관</span>} date={localDate(row.updated_at)} title={row.title}>
            <button type="button" className="btn-primary btn-small vm-button" onClick={() => props.onResumeDraft(row)}>
              이어서 작성하기
            </button>
            <button type="button" className="btn-secondary btn-small vm-button is-danger" onClick={() => props.onDelete(row.id, false, true)}>
              삭제
            </button>
          </Card>
        ))
      )}
      <Pager total={drafts.length} page={draftsPage} setPage={setDraftsPage} label="발송 전 문서" />
    </Column>
  );

  const sentList = (
    <Column title="발송한 문서">
      {pageOf(sent, sentPage).map((doc) => {
        const fields = parseFields(doc.fields_json) ?? [];
        const recalled = doc.status === 'recalled';
        return (
          <Card
            key={String(doc.id)}
            tags={
              <>
                <span className={`vm-tag ui-badge ${recalled ? 'is-danger' : 'is-muted'}`}>{recalled ? '회수됨' : doc.status}</span>
                {isSharedDoc(fields) && <span className="vm-tag ui-badge">한 문서에 받기</span>}
              </>
            }
            date={localDate(doc.created_at)}
            title={doc.title}
          >
            <button
              type="button"
              className={`btn-small vm-button ${doc.status === 'completed' ? 'btn-primary btn-small vm-button-red' : 'btn-secondary'}`}
              onClick={() => props.onOpenStatus(doc)}
            >
              {doc.status === 'completed' ? '진행 완료' : '진행현황 보기'}
            </button>
            <button type="button" className="btn-secondary btn-small vm-button" disabled={resend.running} onClick={() => void resend.run(doc)}>
              재발송
            </button>
            {recalled ? (
              <button type="button" className="btn-secondary btn-small vm-button" disabled>
                회수 완료
              </button>
            ) : (
              <button type="button" className="btn-secondary btn-small vm-button" onClick={() => props.onRecall(doc)}>
                회수
              </button>
            )}
            <button type="button" className="btn-secondary btn-small vm-button is-danger" onClick={() => props.onDelete(doc.id, true, false)}>
              삭제
            </button>
          </Card>
        );
      })}
      <Pager total={sent.length} page={sentPage} setPage={setSentPage} label="발송한 문서" />
    </Column>
  );

  const receivedList = (
    <Column title="받은 문서">
      {pageOf(received, receivedPage).map((entry) => {
        const recalled = entry.status === 'recalled';
        const tag = recalled ? '발신자 회수' : entry.is_signed ? '서명완료' : '서명필요';
        const main = recalled ? '회수됨' : entry.is_signed ? '작성 내용 확인' : '문서 확인 및 서명';
        return (
          <Card
            key={String(entry.id)}
            dim={recalled}
            tags={<span className={`vm-tag ui-badge ${recalled ? 'is-danger' : entry.is_signed ? 'is-success' : 'is-amber'}`}>{tag}</span>}
            date={localDate(entry.created_at)}
            title={entry.title}
          >
            <button
              type="button"
              className={`btn-small vm-button ${recalled ? 'btn-secondary' : 'btn-primary'}`}
              onClick={() => (recalled ? toast.error('발신자가 회수한 문서입니다.') : props.onOpenSign(entry))}
            >
              {main}
            </button>
            <button type="button" className="btn-secondary btn-small vm-button is-danger" onClick={() => props.onDelete(entry.id, false, false)}>
              삭제
            </button>
          </Card>
        );
      })}
      <Pager total={received.length} page={receivedPage} setPage={setReceivedPage} label="받은 문서" />
    </Column>
  );

  return (
    <div className="vm-list">
      <div className="vm-list-head ui-page-head">
        <div>
          <h2 className="ui-page-title">전자문서 및 서명</h2>
          <p className="ui-page-lead">문서를 발송하고 수집하세요.</p>
        </div>
        <input
          className="vm-search ui-field"
          type="search"
          placeholder="모든 문서 제목 통합 검색..."
          aria-label="문서 제목 검색"
          value={searchQuery}
          onChange={(e) => search(e.target.value)}
        />
        {isTeacher && (
          <div className="vm-list-buttons ui-row">
            <button type="button" className="btn-secondary btn-small vm-button" onClick={() => props.onOpenAssetManager('signature')}>
              <i className="fi fi-rr-signature" aria-hidden="true" /> 서명 등록
            </button>
            <button type="button" className="btn-secondary btn-small vm-button" onClick={() => props.onOpenAssetManager('stamp')}>
              <i className="fi fi-rr-stamp" aria-hidden="true" /> 도장 등록
            </button>
            <button type="button" className="btn-primary btn-small vm-button" onClick={props.onNewDoc}>
              <i className="fi fi-rr-add-document" aria-hidden="true" /> 새 문서 작성
            </button>
          </div>
        )}
      </div>
      {isTeacher ? (
        <div className="vm-columns">
          <div className="vm-column-stack ui-stack">
            {draftList}
            {sentList}
          </div>
          {receivedList}
        </div>
      ) : (
        <div className="vm-columns vm-columns-one">{receivedList}</div>
      )}
    </div>
  );
}
