import { useCallback, useEffect, useRef, useState } from 'react';
import { toast } from 'sonner';
import { apiFetch } from '../session/api';
import { KnowledgeDialog } from './KnowledgeDialog';
import { hasStudentAddress, linkBadges, openableAddress, type Bookmark } from './links';
import './knowledge.css';
import { getLocalLinkers, syncLinkers } from './calls';

const kPath = '/api/plugins/linker';

export interface LinksPageProps {
  isPersonal: boolean;
}

export function LinksPage({ isPersonal }: LinksPageProps) {
  const [links, setLinks] = useState<Bookmark[]>([]);
  const [loading, setLoading] = useState(true);
  const [offline, setOffline] = useState(false);
  const [adding, setAdding] = useState(false);
  const offlineRef = useRef(false);

  const markOffline = (value: boolean) => {
    offlineRef.current = value;
    setOffline(value);
  };

  const load = useCallback(async () => {
    setLoading(true);
    try {
      const response = await apiFetch(kPath);
      if (!response.ok) throw new Error(`HTTP ${response.status}`);
      const reply = (await response.json().catch(() => null)) as Bookmark[] | null;
      const list = Array.isArray(reply) ? reply : [];
      setLinks(list);
      markOffline(false);
      syncLinkers(JSON.stringify(list)).catch((err) => console.error('Failed to sync linkers', err));
    } catch {
      markOffline(true);
      try {
        const local: Bookmark[] | null = await getLocalLinkers();
        setLinks(Array.isArray(local) ? local : []);
      } catch (err) {
        console.error('Failed to read local linkers', err);
      }
      toast.info('오프라인 모드로 저장된 링크를 불러왔습니다.', { duration: 3000 });
    } finally {
      setLoading(false);
    }
  }, []);

  useEffect(() => {
    void load();
    const onOnline = () => {
      if (!offlineRef.current) return;
      markOffline(false);
      void load();
    };
    window.addEventListener('server-online', onOnline);
    return () => window.removeEventListener('server-online', onOnline);
  }, [load]);

  const canEdit = !offline || isPersonal;

  const askDelete = (link: Bookmark) => {
    toast('이 링크를 삭제하시겠습니까?', {
      duration: 5000,
      action: {
        label: '삭제',
        onClick: async () => {
          try {
            const response = await apiFetch(`${kPath}/${encodeURIComponent(link.id)}`, { method: 'DELETE' });
            if (!response.ok) {
              console.error('Failed to delete a link:', response.status);
              return;
            }
            toast.success('삭제되었습니다.');
            void load();
          } catch (err) {
            console.error('Failed to delete a link:', err);
          }
        },
      },
    });
  };

  const own = links.filter((l) => l.is_own);
  const others = links.filter((l) => !l.is_own);

  return (
    <div className="ui-stack knowledge-page links-page">
      <div className="ui-page-head knowledge-head">
        <h2 className="ui-heading">
          <i className="fi fi-rr-link" aria-hidden="true" /> 빠른 링크 관리
        </h2>
        {canEdit && (
          <button type="button" className="btn-primary" onClick={() => setAdding(true)}>
            + 새 링크 추가
          </button>
        )}
      </div>
      {loading ? (
        <p className="ui-muted ui-row knowledge-muted">
          <span className="spinner" aria-hidden="true" /> 로딩 중...
        </p>
      ) : (
        <>
          <LinkSection
            heading={` 내 링크 (${own.length}개)`}
            icon="fi-rr-user"
            empty="아직 추가한 링크가 없습니다."
            links={own}
            onDelete={canEdit ? askDelete : undefined}
          />
          {!isPersonal && (
            <LinkSection
              heading={` 다른 선생님 공유 링크 (${others.length}개)`}
              icon="fi-rr-users"
              empty="다른 선생님이 공유한 링크가 없습니다."
              links={others}
            />
          )}
        </>
      )}
      {adding && (
        <AddLinkDialog
          sortOrder={links.length}
          onClose={() => setAdding(false)}
          onAdded={() => {
            setAdding(false);
            void load();
          }}
        />
      )}
    </div>
  );
}

interface LinkSectionProps {
  heading: string;
  icon: string;
  empty: string;
  links: Bookmark[];
  onDelete?: (link: Bookmark) => void;
}

function LinkSection({ heading, icon, empty, links, onDelete }: LinkSectionProps) {
  return (
    <section className="ui-stack links-section">
      <h3 className="ui-heading">
        <i className={`fi ${icon}`} aria-hidden="true" />
        {heading}
      </h3>
      {links.length === 0 ? (
        <p className="ui-dashed knowledge-empty">{empty}</p>
      ) : (
        <ul className="ui-plain-list links-grid">
          {links.map((link) => (
            <LinkCard key={link.id} link={link} onDelete={link.is_own ? onDelete : undefined} />
          ))}
        </ul>
      )}
    </section>
  );
}

function LinkCard({ link, onDelete }: { link: Bookmark; onDelete?: (link: Bookmark) => void }) {
  return (
    <li className="ui-panel ui-stack links-card">
      <div className="ui-page-head links-card-head">
        <strong>{link.title}</strong>
        {onDelete && (
          <button type="button" className="btn-secondary btn-small knowledge-small-btn" onClick={() => onDelete(link)}>
            삭제
          </button>
        )}
      </div>
      <div className="ui-row links-badges">
        {linkBadges(link).map((b) => (
          <span key={b} className="ui-badge knowledge-badge">
            {b}
          </span>
        ))}
      </div>
      <p className="links-address">
        <span>교사용:</span>
        <a href={openableAddress(link.url)} target="_blank" rel="noopener noreferrer">
          {link.url}
        </a>
      </p>
      {hasStudentAddress(link) && (
        <p className="links-address">
          <span>학생용:</span>
          {link.student_url ? (
            <a href={openableAddress(link.student_url)} target="_blank" rel="noopener noreferrer">
              {link.student_url}
            </a>
          ) : (
            <span className="ui-muted ui-row knowledge-muted">교사용과 동일</span>
          )}
        </p>
      )}
    </li>
  );
}

interface AddLinkDialogProps {
  sortOrder: number;
  onClose(): void;
  onAdded(): void;
}

function AddLinkDialog({ sortOrder, onClose, onAdded }: AddLinkDialogProps) {
  const [title, setTitle] = useState('');
  const [url, setUrl] = useState('');
  const [shareTeachers, setShareTeachers] = useState(false);

  const add = async () => {
    if (!title.trim()) {
      toast.warning('이름을 입력하세요');
      return;
    }
    if (!url.trim()) {
      toast.warning('URL을 입력하세요');
      return;
    }
    try {
      const response = await apiFetch(kPath, {
        method: 'POST',
        body: JSON.stringify({
          title,
          url,
          student_url: '',
          category: 'general',
          sort_order: sortOrder,
          is_shared: false,
          share_teachers: shareTeachers,
          share_class: false,
          target_ids: '[]',
        }),
      });
      if (!response.ok) {
        toast.error('링크 추가에 실패했습니다.');
        return;
      }
      toast.success('링크가 추가되었습니다.');
      onAdded();
    } catch {
      toast.error('서버에 연결할 수 없습니다.');
    }
  };

  return (
    <KnowledgeDialog title="새 링크 추가" onClose={onClose}>
      <form
        className="ui-stack knowledge-form"
        onSubmit={(e) => {
          e.preventDefault();
          void add();
        }}
      >
        <label className="form-group knowledge-field">
          링크 이름
          <input className="form-input" value={title} onChange={(e) => setTitle(e.target.value)} placeholder="즐겨찾기 이름을 입력하세요" autoFocus />
        </label>
        <label className="form-group knowledge-field">
          교사용 URL
          <input className="form-input" value={url} onChange={(e) => setUrl(e.target.value)} placeholder="https://..." />
        </label>
        <fieldset className="ui-fieldset links-share">
          <legend>공유 대상 선택</legend>
          <label className="ui-row knowledge-check">
            <input type="checkbox" checked={shareTeachers} onChange={(e) => setShareTeachers(e.target.checked)} />
            교사에게 공유
          </label>
        </fieldset>
        <div className="ui-dialog-actions knowledge-dialog-actions">
          <button type="button" className="btn-secondary" onClick={onClose}>
            취소
          </button>
          <button type="submit" className="btn-primary">
            추가
          </button>
        </div>
      </form>
    </KnowledgeDialog>
  );
}
