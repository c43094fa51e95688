import { useEffect, useRef, useState } from 'react';
import { Toaster, toast } from 'sonner';
import { AnnouncementsDialog } from '../session/AnnouncementsDialog';
import { loadResolvedEndpoints, type EndpointsSet } from '../session/api';
import { ConnectionBanner } from '../session/ConnectionBanner';
import { PersonalLoginScreen } from '../session/PersonalLoginScreen';
import { PersonalSignupScreen } from '../session/PersonalSignupScreen';
import { SchoolLoginScreen } from '../session/SchoolLoginScreen';
import { useAnnouncements } from '../session/useAnnouncements';
import { useOfflineMark } from '../session/useOfflineMark';
import { Layout } from './Layout';
import { ModeChoiceScreen, type SignInIntent } from './ModeChoiceScreen';
import { QuotaDialog } from '../ai/QuotaDialog';
import { UpdateNotices } from './UpdateNotices';
import { useBackendEvent } from '../ui/useBackendEvent';
import { asMode, personalUserFromProfile, type AppMode, type PersonalProfile, type UserRecord } from '../ui/user';
import {
  logout,
  personalLogout,
  clearAllLocalData,
  clearAppMode,
  clearPersonalProfile,
  getAppMode,
  getResolvedEndpoints,
  hasPersonalCredentials as storedPersonalCredentials,
  saveRememberedPassword,
  setAPIBase,
  setAppMode,
} from './calls';

const kModeKey = 'appMode';

function storedMode(): AppMode | null {
  try {
    return asMode(localStorage.getItem(kModeKey));
  } catch {
    return null;
  }
}

function storeMode(mode: AppMode) {
  try {
    localStorage.setItem(kModeKey, mode);
  } catch {
    // the settings table keeps the mode
  }
}

async function hasPersonalCredentials(): Promise<boolean> {
  try {
    return (await storedPersonalCredentials()) === true;
  } catch {
    return false;
  }
}

async function forgetRememberedPasswords() {
  for (const m of ['school', 'personal']) {
    try {
      await saveRememberedPassword(m, '');
    } catch {
      // nothing remembered to remove
    }
  }
}

// Points the back end's base address at the sync server for personal mode.
async function syncPersonalBase(failureLabel: string) {
  try {
    const endpoints: EndpointsSet | null = await getResolvedEndpoints();
    const sync = endpoints?.sync;
    if (typeof sync === 'string' && sync) await setAPIBase(sync);
  } catch (err) {
    console.error(failureLabel, err);
  }
}

export function Root() {
  // undefined until the first load has finished; null while no mode is chosen.
  const [mode, setMode] = useState<AppMode | null | undefined>(undefined);
  const [user, setUser] = useState<UserRecord | null>(null);
  const [signup, setSignup] = useState(false);
  const [quotaOpen, setQuotaOpen] = useState(false);
  const started = useRef(false);

  useEffect(() => {
    if (started.current) return;
    started.current = true;
    void (async () => {
      await loadResolvedEndpoints().catch(() => {});
      let next = storedMode();
      try {
        const fromSettings = asMode(await getAppMode());
        if (fromSettings) {
          next = fromSettings;
          storeMode(fromSettings);
        }
      } catch {
        // local storage decides
      }
      if (next === 'personal') setSignup(!(await hasPersonalCredentials()));
      setMode(next);
    })();
  }, []);

  useBackendEvent('ai:quota_exceeded', () => setQuotaOpen(true));
  useOfflineMark(mode, setUser);
  const announcements = useAnnouncements(user, mode);

  const onSchoolSignedIn = (record: UserRecord) => {
    const isOffline = record.isOffline === true;
    if (!isOffline) window.dispatchEvent(new Event('server-online'));
    setUser({ ...record, isOffline, mode: 'school' });
  };

  const onPersonalProfile = (profile: PersonalProfile) => setUser(personalUserFromProfile(profile));

  const onProfileSaved = (profile: PersonalProfile) => {
    setSignup(false);
    setUser(personalUserFromProfile(profile));
  };

  const onResetProfile = async () => {
    try {
      await clearPersonalProfile();
    } catch (err) {
      console.error('Failed to reset personal profile:', err);
    }
    // The next teacher on this PC is never signed in with the earlier one's password.
    await forgetRememberedPasswords();
    for (const key of ['personalAutoLogin', 'personalPassword']) {
      try {
        localStorage.removeItem(key);
      } catch {
        // storage unavailable
      }
    }
    setSignup(true);
  };

  const onUpdateUser = (fields: Partial<UserRecord>) => setUser((u) => (u ? { ...u, ...fields } : u));

  const onLogout = async () => {
    const current = mode;
    try {
      await clearAllLocalData();
    } catch (err) {
      console.error('Failed to clear local SQLite data:', err);
    }
    try {
      await (current === 'personal' ? personalLogout : logout)();
    } catch {
      // signed out on this screen regardless
    }
    await forgetRememberedPasswords();
    try {
      localStorage.clear();
    } catch {
      // storage unavailable
    }
    // The next sign-in starts on the dashboard, not on the page the address still names.
    if (window.location.hash) window.history.replaceState(null, '', window.location.pathname + window.location.search);
    if (current) storeMode(current);
    setSignup(false);
    setUser(null);
  };

  const onBackToModeChoice = async () => {
    try {
      await clearAppMode();
    } catch {
      // the choice screen is shown anyway
    }
    try {
      localStorage.removeItem(kModeKey);
    } catch {
      // storage unavailable
    }
    setMode(null);
    setUser(null);
    setSignup(false);
  };

  const onModeChosen = async (chosen: AppMode, intent?: SignInIntent) => {
    if (chosen === 'personal') await syncPersonalBase('Failed to sync apiBase on mode selection:');
    let showSignup = false;
    if (chosen === 'personal') {
      if (intent === 'signup') showSignup = true;
      else if (intent !== 'login') showSignup = !(await hasPersonalCredentials());
    }
    setMode(chosen);
    setUser(null);
    setSignup(showSignup);
  };

  const onSwitchMode = async (next: AppMode) => {
    if (next === mode) return;
    try {
      await setAppMode(next);
    } catch {
      return;
    }
    storeMode(next);
    let showSignup = false;
    if (next === 'personal') {
      await syncPersonalBase('Failed to sync apiBase on mode switch:');
      showSignup = !(await hasPersonalCredentials());
    }
    setMode(next);
    setUser(null);
    setSignup(showSignup);
  };

  const onSwitchToLocal = () =>
    toast.success('로컬 AI 사용 모드로 전환되었습니다. 이후 생성 작업은 PC의 로컬 Ollama 모델을 활용합니다.');

  let content = null;
  if (mode === null) {
    content = <ModeChoiceScreen onChosen={(m, intent) => void onModeChosen(m, intent)} />;
  } else if (mode === 'personal' && !user) {
    content = signup ? (
      <PersonalSignupScreen
        onProfileSaved={onProfileSaved}
        onBackToModeChoice={() => void onBackToModeChoice()}
        onShowLogin={() => setSignup(false)}
      />
    ) : (
      <PersonalLoginScreen
        onAuthenticated={onPersonalProfile}
        onResetProfile={() => void onResetProfile()}
        onBackToModeChoice={() => void onBackToModeChoice()}
      />
    );
  } else if (mode === 'school' && !user) {
    content = <SchoolLoginScreen onSignedIn={onSchoolSignedIn} onBackToModeChoice={() => void onBackToModeChoice()} />;
  } else if (mode && user) {
    content = (
      <>
        {mode === 'school' && <ConnectionBanner />}
        <Layout
          key={mode}
          user={user}
          onLogout={() => void onLogout()}
          onUpdateUser={onUpdateUser}
          onBackToModeChoice={() => void onBackToModeChoice()}
          onSwitchMode={onSwitchMode}
          onPersonalProfileUpdated={onPersonalProfile}
        />
        <AnnouncementsDialog
          open={announcements.open}
          openedByItself={announcements.byItself}
          announcements={announcements.list}
          onClose={announcements.close}
          onDontShowAgain={announcements.neverAgain}
        />
        <QuotaDialog open={quotaOpen} onClose={() => setQuotaOpen(false)} onSwitchToLocal={onSwitchToLocal} />
      </>
    );
  }

  return (
    <>
      <Toaster position="top-center" richColors />
      <UpdateNotices mode={mode} />
      {content}
    </>
  );
}
