// The school-mode screen before anyone is signed in: the server address with its reachability,
// sign-in (remembered and automatic), sign-up and the password reset. Every server exchange goes
// through the back end, which also decides between the server and the offline sign-in cache.
import { useCallback, useEffect, useRef, useState, type FormEvent, type ReactNode } from 'react';
import { toast } from 'sonner';
import type { UserRecord } from '../ui/user';
import { retypeLoginId } from './loginFormat';
import { PasswordResetScreen } from './PasswordResetScreen';
import { emptySignupFields, SchoolSignupScreen, type SignupFields } from './SchoolSignupScreen';
import { storageGet, storageRemove, storageSet, userFromSignIn, type LoginResult } from './schoolUser';
import { schoolBase, useConnectionProbe, type ConnectionStatus } from './useConnectionProbe';
import './schoolLogin.css';
import { getPersonalProfile, getRememberedPassword, login, saveRememberedPassword, setAPIBase } from './calls';

export interface SchoolLoginScreenProps {
  onSignedIn(user: UserRecord): void;
  onBackToModeChoice?(): void;
}

type View = 'signin' | 'signup' | 'reset';

const kMissingCredentials = '이메일 또는 전화번호와 비밀번호를 입력해주세요';
const kCannotConnect = '서버에 연결할 수 없습니다';
const kLoginFailed = '로그인에 실패했습니다';
const kOfflineWarning = '서버와의 연결이 필요해 일부 서비스는 사용할 수 없습니다.';
const kOfflineWarningMs = 6000;

const kSubtitles: Record<View, string> = {
  signin: '플러그인 기반 학교 서비스 플랫폼',
  signup: '새로운 계정 만들기',
  reset: '비밀번호 찾기',
};

interface PersonalProfileFill {
  name?: unknown;
  email?: unknown;
  login_id?: unknown;
  department?: unknown;
  task_name?: unknown;
  grade?: unknown;
  class_num?: unknown;
}

function text(value: unknown): string {
  if (typeof value === 'string') return value;
  if (typeof value === 'number' && Number.isFinite(value) && value !== 0) return String(value);
  return '';
}

function ConnectionBadge({ status }: { status: ConnectionStatus }) {
  if (status === 'checking') {
    return (
      <span className="school-connection checking" role="status">
        <span className="spinner dark small" aria-hidden="true" /> 확인 중...
      </span>
    );
  }
  if (status === 'connected') {
    return (
      <span className="school-connection ok" role="status">
        <span className="school-dot green ui-dot" aria-hidden="true" /> 연결됨
      </span>
    );
  }
  if (status === 'error') {
    return (
      <span className="school-connection fail" role="status">
        <span className="school-dot red ui-dot" aria-hidden="true" /> 연결 실패
      </span>
    );
  }
  return null;
}

export function SchoolLoginScreen(props: SchoolLoginScreenProps) {
  const { onBackToModeChoice } = props;
  const [view, setView] = useState<View>('signin');
  const [autoSigningIn, setAutoSigningIn] = useState(false);
  const [busy, setBusy] = useState(false);
  const [serverAddress, setServerAddress] = useState(() => storageGet('serverIP') ?? '');
  const [loginId, setLoginId] = useState('');
  const [password, setPassword] = useState('');
  const [confirm, setConfirm] = useState('');
  const [remember, setRemember] = useState(false);
  const [autoLogin, setAutoLogin] = useState(false);
  const [signup, setSignup] = useState<SignupFields>(emptySignupFields);

  const latest = useRef(props);
  latest.current = props;
  const started = useRef(false);
  const inFlight = useRef(false);
  // Grade and class have no input: they only ever come from the personal profile.
  const profileClass = useRef({ grade: '', classNum: '' });

  // One SetAPIBase per distinct address; a sign-in waits for the one in flight.
  const sentBase = useRef<string | null>(null);
  const pendingBase = useRef<Promise<unknown>>(Promise.resolve());
  const pointBackEndAt = useCallback((base: string) => {
    if (sentBase.current !== base) {
      sentBase.current = base;
      pendingBase.current = setAPIBase(base).catch(() => {});
    }
    return pendingBase.current;
  }, []);

  const status = useConnectionProbe(serverAddress, pointBackEndAt);

  const runSignIn = useCallback(async (id: string, pw: string, automatic: boolean) => {
    setBusy(true);
    let signedIn = false;
    try {
      await pendingBase.current;
      const result: LoginResult | null = await login(id, pw);
      if (result?.success === true) {
        storageSet('lastLoginIdentifier', id);
        if (result.refresh_token) storageSet('refreshToken', result.refresh_token);
        if (result.is_offline === true) toast.warning(kOfflineWarning, { duration: kOfflineWarningMs });
        signedIn = true;
        latest.current.onSignedIn(userFromSignIn(result));
      } else {
        toast.error(result?.error || kLoginFailed);
      }
    } catch {
      toast.error(kCannotConnect);
    } finally {
      inFlight.current = false;
      setBusy(false);
      if (automatic && !signedIn) setAutoSigningIn(false);
    }
  }, []);

  useEffect(() => {
    if (started.current) return;
    started.current = true;
    void (async () => {
      const storedId = storageGet('loginPhone') ?? '';
      const rememberOn = storageGet('rememberMe') === 'true';
      const autoOn = storageGet('autoLogin') === 'true';
      await pointBackEndAt(schoolBase(storageGet('serverIP')));

      let remembered = '';
      try {
        const value = await getRememberedPassword('school');
        if (typeof value === 'string') remembered = value;
      } catch {
        // nothing remembered
      }
      // Older versions kept the password in local storage; it moves to the encrypted setting.
      const legacy = storageGet('loginPassword');
      if (legacy !== null) {
        if (legacy) {
          remembered = legacy;
          if (rememberOn || autoOn) await saveRememberedPassword('school', legacy).catch(() => {});
        }
        storageRemove('loginPassword');
      }
      storageRemove('offlinePassword');
      storageRemove('offlinePhone');

      if (rememberOn) {
        setLoginId(storedId);
        setPassword(remembered);
        setRemember(true);
      }
      if (autoOn) {
        setAutoLogin(true);
        if (storedId && remembered) {
          setAutoSigningIn(true);
          inFlight.current = true;
          void runSignIn(storedId, remembered, true);
        }
      }

      try {
        const profile: PersonalProfileFill | null = await getPersonalProfile();
        if (profile && typeof profile === 'object') {
          const email = text(profile.email) || text(profile.login_id);
          profileClass.current = { grade: text(profile.grade), classNum: text(profile.class_num) };
          setSignup((f) => ({
            ...f,
            name: f.name || text(profile.name),
            email: f.email || email,
            department: f.department || text(profile.department),
            taskName: f.taskName || text(profile.task_name),
            grade: f.grade || profileClass.current.grade,
            classNum: f.classNum || profileClass.current.classNum,
          }));
          setLoginId((id) => id || email);
        }
      } catch {
        // no personal profile on this machine
      }
    })();
  }, [pointBackEndAt, runSignIn]);

  const onServerChange = (value: string) => {
    setServerAddress(value);
    storageSet('serverIP', value);
    void pointBackEndAt(schoolBase(value));
  };

  const submitSignIn = async (e: FormEvent) => {
    e.preventDefault();
    if (inFlight.current) return;
    if (!loginId || !password) {
      toast.warning(kMissingCredentials);
      return;
    }
    inFlight.current = true;
    setBusy(true);
    if (remember || autoLogin) {
      storageSet('loginPhone', loginId);
      storageSet('rememberMe', String(remember));
      storageSet('autoLogin', String(autoLogin));
      await saveRememberedPassword('school', password).catch(() => {});
    } else {
      storageRemove('loginPhone');
      await saveRememberedPassword('school', '').catch(() => {});
      storageSet('rememberMe', 'false');
      storageSet('autoLogin', 'false');
    }
    await runSignIn(loginId, password, false);
  };

  const switchTo = (next: 'signin' | 'signup') => {
    setLoginId('');
    setPassword('');
    setSignup((f) => ({
      ...emptySignupFields,
      name: f.name,
      position: f.position,
      grade: profileClass.current.grade,
      classNum: profileClass.current.classNum,
    }));
    setView(next);
  };

  const openReset = () => setView('reset');
  const onResetDone = (email: string) => {
    setLoginId(email);
    setPassword('');
    setView('signin');
  };

  if (autoSigningIn) {
    return (
      <div className="login-container">
        <div className="login-bg-glow blue" />
        <div className="login-bg-glow purple" />
        <div className="school-auto-login" role="status">
          <span className="spinner dark large" aria-hidden="true" />
          <h2>자동 로그인 중입니다...</h2>
        </div>
      </div>
    );
  }

  const serverField: ReactNode = (
    <div className="form-group">
      <div className="school-label-row">
        <label className="form-label" htmlFor="school-server-address">
          서버 접속 주소 (IP)
        </label>
        <ConnectionBadge status={status} />
      </div>
      <input
        id="school-server-address"
        className="form-input"
        value={serverAddress}
        placeholder="예: 192.168.0.10 (빈칸 시 localhost 기본값)"
        autoComplete="off"
        onChange={(e) => onServerChange(e.target.value)}
      />
    </div>
  );

  let body: ReactNode;
  if (view === 'reset') {
    body = (
      <PasswordResetScreen
        initialEmail={loginId.includes('@') ? loginId : ''}
        onBack={() => setView('signin')}
        onDone={onResetDone}
      />
    );
  } else if (view === 'signup') {
    body = (
      <>
        <SchoolSignupScreen
          serverField={serverField}
          fields={signup}
          onFields={(change) => setSignup((f) => ({ ...f, ...change }))}
          phone={loginId}
          onPhone={setLoginId}
          password={password}
          onPassword={setPassword}
          confirm={confirm}
          onConfirm={setConfirm}
          busy={busy}
          onBusy={setBusy}
          onSignedUp={(user) => latest.current.onSignedIn(user)}
        />
        <p className="school-switch">
          이미 계정이 있으신가요?{' '}
          <button type="button" className="school-text-button" onClick={() => switchTo('signin')}>
            로그인하기
          </button>
        </p>
      </>
    );
  } else {
    body = (
      <>
        <form className="login-form ui-stack" onSubmit={submitSignIn} noValidate>
          {serverField}
          <div className="form-group">
            <label className="form-label" htmlFor="school-login-id">
              이메일 또는 전화번호
            </label>
            <input
              id="school-login-id"
              className="form-input"
              value={loginId}
              placeholder="teacher@school.kr 또는 010-0000-0000"
              autoFocus
              autoComplete="username"
              onChange={(e) => {
                const next = e.target.value;
                setLoginId((shown) => retypeLoginId(shown, next));
              }}
            />
          </div>
          <div className="form-group">
            <label className="form-label" htmlFor="school-login-password">
              비밀번호
            </label>
            <input
              id="school-login-password"
              className="form-input"
              type="password"
              value={password}
              placeholder="비밀번호를 입력하세요"
              autoComplete="current-password"
              onChange={(e) => setPassword(e.target.value)}
            />
          </div>
          <div className="school-options">
            <label className="school-check">
              <input type="checkbox" checked={remember} onChange={(e) => setRemember(e.target.checked)} />
              아이디/비밀번호 기억
            </label>
            <label className="school-check">
              <input type="checkbox" checked={autoLogin} onChange={(e) => setAutoLogin(e.target.checked)} />
              자동 로그인
            </label>
          </div>
          <button type="button" className="school-text-button school-forgot" onClick={openReset}>
            비밀번호를 잊으셨나요?
          </button>
          <button type="submit" className="btn-primary" disabled={busy}>
            {busy ? (
              <>
                <span className="spinner" aria-hidden="true" /> 처리 중...
              </>
            ) : (
              '로그인'
            )}
          </button>
        </form>
        <p className="school-switch">
          계정이 없으신가요?{' '}
          <button type="button" className="school-text-button" onClick={() => switchTo('signup')}>
            회원 가입
          </button>
        </p>
      </>
    );
  }

  return (
    <div className="login-container" key={view}>
      <div className="login-bg-glow blue" />
      <div className="login-bg-glow purple" />
      <div className={`login-card ui-card${view === 'signup' ? ' school-signup-card' : ''}`}>
        <div className="login-logo">
          <img src="/logo.svg" width={56} height={56} alt="kestrowan" />
          <h1>kestrowan</h1>
          <p>{kSubtitles[view]}</p>
        </div>
        {body}
        {onBackToModeChoice && (
          <button type="button" className="login-link" onClick={onBackToModeChoice}>
            <i className="fi fi-rr-arrow-left" aria-hidden="true" /> 모드 다시 선택 (개인용/학교용)
          </button>
        )}
      </div>
    </div>
  );
}
