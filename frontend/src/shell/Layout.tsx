import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { toast } from 'sonner';
import { apiFetch } from '../session/api';
import { guardedNavigate } from './guardedNavigation';
import { Header } from './Header';
import { kDefaultLockMinutes, lockMinutesFrom, useIdleTimer } from '../ui/idleLock';
import { idleLockMessage, kAccessCheckMessage, kAccessCheckTitle, kIdleLockTitle, LockScreen } from './LockScreen';
import { PAGE_COMPONENTS, type PageContext } from './pageRegistry';
import { FLUSH_PAGES, pageTitle } from './pages';
import { PlaceholderPage } from './PlaceholderPage';
import { Sidebar } from './Sidebar';
import { useBackendEvent, useWindowEvent } from '../ui/useBackendEvent';
import { usePageFromAddress } from './usePageFromAddress';
import { useScrollStop } from '../ui/useScrollStop';
import { wholeNumber, type AppMode, type PersonalProfile, type UserRecord } from '../ui/user';
import { setWindowAlwaysOnTop } from '../ui/windowControl';
import { useVoteBadge } from '../plugins/useVoteBadge';
import { PageErrorBoundary } from '../ui/PageErrorBoundary';
import { cancelAIGenerate as cancelGeneration, getAppVersion, getLockTimeout } from './calls';
import { getLocalStudents } from '../ui/students';

export interface LayoutProps {
  user: UserRecord;
  onLogout(): void;
  onUpdateUser(fields: Partial<UserRecord>): void;
  onBackToModeChoice(): void;
  onSwitchMode(mode: AppMode): Promise<void>;
  onPersonalProfileUpdated(profile: PersonalProfile): void;
}

const kBadgePollMs = 30_000;

function countUnsigned(list: unknown): number {
  if (!Array.isArray(list)) return 0;
  return list.filter((doc) => !(doc && typeof doc === 'object' && (doc as { is_signed?: unknown }).is_signed === true))
    .length;
}

function badgesWith(badges: Record<string, number>, pageId: string, count: number): Record<string, number> {
  const next = { ...badges };
  if (count > 0) next[pageId] = count;
  else delete next[pageId];
  return next;
}

export function Layout(props: LayoutProps) {
  const { user, onLogout } = props;
  const isPersonal = user.mode === 'personal';
  const [page, setPage] = useState('dashboard');
  const [badges, setBadges] = useState<Record<string, number>>({});
  const [clipboardMode, setClipboardMode] = useState(false);
  const [lockMinutes, setLockMinutes] = useState(kDefaultLockMinutes);
  const [version, setVersion] = useState('v1.0.0');
  const [pendingPage, setPendingPage] = useState<string | null>(null);
  const [locked, setLocked] = useState(false);
  // Before this time the student-information pages open without a check; 0 asks at once.
  const grantUntil = useRef(0);

  useEffect(() => {
    let live = true;
    getLockTimeout()
      .then((minutes) => {
        const n = lockMinutesFrom(minutes);
        if (live && n !== null) setLockMinutes(n);
      })
      .catch((err) => console.error('Failed to fetch lock timeout:', err));
    getAppVersion()
      .then((v) => {
        if (live && typeof v === 'string' && v) setVersion(v);
      })
      .catch(() => {});
    return () => {
      live = false;
    };
  }, []);

  useBackendEvent('lock_timeout_changed', (minutes) => {
    const n = lockMinutesFrom(minutes);
    if (n !== null) setLockMinutes(n);
  });

  useIdleTimer(lockMinutes, () => {
    setLocked(true);
    grantUntil.current = 0;
  });

  useBackendEvent('todo:extracted', (payload) => {
    const title = payload?.title ?? '';
    const docTitle = payload?.doc_title ?? '';
    toast.success('[업무 규칙/정보] 할 일 자동 추가!', {
      duration: 10_000,
      description: `"${docTitle}"에서 할 일을 추출해 투두리스트에 등록했습니다:\n${title}`,
      action: { label: '할 일 보러가기', onClick: () => setPage('todo') },
    });
  });

  const schoolMode = user.mode === 'school';
  const countPendingDocs = useCallback(async () => {
    try {
      const response = await apiFetch('/api/plugins/velmora/sign', { method: 'GET' });
      if (!response.ok) return;
      const count = countUnsigned(await response.json());
      setBadges((b) => badgesWith(b, 'velmora', count));
    } catch (err) {
      console.error('Failed to fetch pending docs:', err);
    }
  }, []);

  useEffect(() => {
    if (!schoolMode) return;
    void countPendingDocs();
    const timer = window.setInterval(() => void countPendingDocs(), kBadgePollMs);
    return () => window.clearInterval(timer);
  }, [schoolMode, countPendingDocs]);

  useWindowEvent('velmora_updated', () => {
    if (schoolMode) void countPendingDocs();
  });

  const setVoteBadge = useCallback((count: number) => setBadges((b) => badgesWith(b, 'schoolevents', count)), []);
  const onVoteChange = useVoteBadge(!isPersonal, setVoteBadge);

  const userRef = useRef(user);
  userRef.current = user;
  const navigate = useCallback((pageId: string) => {
    void guardedNavigate(pageId, {
      isAIGenerating: () => window.isAIGenerating === true,
      clearAIGenerating: () => {
        window.isAIGenerating = false;
      },
      confirm: (message) => window.confirm(message),
      cancelAIGenerate: () => {
        cancelGeneration().catch(() => {});
      },
      accessCheckDue: () => Date.now() > grantUntil.current,
      requestAccessCheck: (target) => setPendingPage(target),
      loadStudents: () =>
        getLocalStudents(wholeNumber(userRef.current.grade), wholeNumber(userRef.current.classNum)),
      showError: (message) => toast.error(message),
      open: setPage,
    });
  }, []);
  usePageFromAddress(navigate);

  // Either check renews the grant for one time-out; a pending page then opens directly.
  const onVerified = () => {
    grantUntil.current = Date.now() + lockMinutes * 60_000;
    setLocked(false);
    const target = pendingPage;
    setPendingPage(null);
    if (target) setPage(target);
  };

  const clipboardRef = useRef(clipboardMode);
  const toggleClipboardMode = useCallback(() => {
    const next = !clipboardRef.current;
    clipboardRef.current = next;
    setClipboardMode(next);
    setWindowAlwaysOnTop(next);
    if (next) {
      toast.success('나이스 자동 클립보드 켜짐 (항상 위 고정)\n학생 목록을 누르면 전체 기록이 복사됩니다!', {
        duration: 4000,
      });
    } else {
      toast.error('자동 클립보드 모드가 해제되었습니다.');
    }
  }, []);

  // The window stays above others only while the mode is on; the mode ends with the layout.
  useEffect(
    () => () => {
      if (clipboardRef.current) setWindowAlwaysOnTop(false);
    },
    [],
  );

  const context: PageContext = {
    pageId: page,
    user,
    isPersonal,
    navigate,
    navigateDirect: setPage,
    onUpdateUser: props.onUpdateUser,
    onBackToModeChoice: props.onBackToModeChoice,
    onSwitchMode: props.onSwitchMode,
    onPersonalProfileUpdated: props.onPersonalProfileUpdated,
    clipboardMode,
    toggleClipboardMode,
    onVoteChange,
  };
  // One body serves every page: each page opens at its top, before it is painted.
  const body = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    if (body.current) body.current.scrollTop = 0;
  }, [page]);
  useScrollStop(body, pageTitle(page));

  const render = Object.prototype.hasOwnProperty.call(PAGE_COMPONENTS, page) ? PAGE_COMPONENTS[page] : undefined;

  return (
    <div className="app-container">
      <Sidebar
        user={user}
        currentPage={page}
        badges={badges}
        version={version}
        navigate={navigate}
        onLogout={onLogout}
      />
      <main className="main-content">
        <Header
          pageId={page}
          user={user}
          isPersonal={isPersonal}
          clipboardMode={clipboardMode}
          onToggleClipboard={toggleClipboardMode}
        />
        <div ref={body} className={`main-body${FLUSH_PAGES.has(page) ? ' flush' : ''}`} data-page={page}>
          <PageErrorBoundary page={page} onHome={() => setPage('dashboard')}>
            {render ? render(context) : <PlaceholderPage title={pageTitle(page)} />}
          </PageErrorBoundary>
        </div>
      </main>
      {(locked || pendingPage !== null) && (
        <LockScreen
          user={user}
          title={locked ? kIdleLockTitle : kAccessCheckTitle}
          message={locked ? idleLockMessage(lockMinutes) : kAccessCheckMessage}
          onVerified={onVerified}
          onLogout={onLogout}
        />
      )}
    </div>
  );
}
