// Personal sign-in: against the sync server, falling back to this PC's password when the server
// gives no answer; with the e-mail verification and the password reset of the account.
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { toast } from 'sonner';
import type { PersonalProfile } from '../ui/user';
import { CodeField } from './CodeField';
import {
  errorText,
  normalEmail,
  resendCode,
  rememberedPersonalPassword,
  signInPersonal,
  verifyPersonal,
  type PersonalSimpleResult,
} from './personalSignIn';
import { storageGet } from './schoolUser';
import './schoolLogin.css';
import './personalScreens.css';
import './profileFields.css';
import { getPersonalProfile, personalForgotPassword, personalResetPassword } from './calls';

export interface PersonalLoginScreenProps {
  onAuthenticated(profile: Partial<PersonalProfile>): void;
  onResetProfile?(): void;
  onBackToModeChoice(): void;
}

type Step = 'login' | 'verify' | 'reset-email' | 'reset-code';

export const kResetQuestion =
  '이 PC의 개인용 프로필을 모두 삭제하고 처음부터 다시 시작합니다.\n로컬에 저장된 학생 정보 등은 유지됩니다.\n계속하시겠습니까?';
const kCodeNeeded = '6자리 인증 코드를 입력해 주세요.';
const kRequestError = '요청 중 오류가 발생했습니다.';

export function PersonalLoginScreen({ onAuthenticated, onResetProfile, onBackToModeChoice }: PersonalLoginScreenProps) {
  const [step, setStep] = useState<Step>('login');
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [keep, setKeep] = useState(false);
  const [storedEmail, setStoredEmail] = useState('');
  const [storedName, setStoredName] = useState('');
  const [message, setMessage] = useState('');
  const [busy, setBusy] = useState(false);
  const [autoRunning, setAutoRunning] = useState(false);
  const [pending, setPending] = useState<{ email: string; password: string } | null>(null);
  const [code, setCode] = useState('');
  const [resetEmail, setResetEmail] = useState('');
  const [newPassword, setNewPassword] = useState('');
  const started = useRef(false);

  const signIn = async (typed: string, pw: string, automatic: boolean, name = storedName) => {
    setMessage('');
    setBusy(true);
    const outcome = await signInPersonal(typed, pw, keep || automatic, name);
    setBusy(false);
    setAutoRunning(false);
    if (outcome.kind === 'signedIn') {
      onAuthenticated(outcome.profile);
    } else if (outcome.kind === 'needsVerification') {
      setPending({ email: normalEmail(typed), password: pw });
      setCode('');
      setMessage('');
      setStep('verify');
      toast.info('이메일 인증이 필요합니다. 발송된 6자리 코드를 입력해 주세요.');
    } else {
      setMessage(outcome.text);
    }
  };

  useEffect(() => {
    if (started.current) return;
    started.current = true;
    void (async () => {
      let known = '';
      let name = '';
      try {
        const p: PersonalProfile | null = await getPersonalProfile();
        known = p?.email || p?.login_id || '';
        name = p?.name || '';
      } catch {
        // nothing stored
      }
      setStoredEmail(known);
      setStoredName(name);
      // A teacher may already have typed another account while this loaded: theirs stays.
      if (known) setEmail((typed) => typed || known);
      if (storageGet('personalAutoLogin') !== 'true') return;
      setKeep(true);
      const remembered = await rememberedPersonalPassword();
      if (!known || !remembered) return;
      setPassword(remembered);
      setAutoRunning(true);
      await signIn(known, remembered, true, name);
    })();
  }, []);

  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (!busy) void signIn(email, password, false);
  };

  const verify = async (e: FormEvent) => {
    e.preventDefault();
    if (!pending || busy) return;
    if (code.length !== 6) {
      setMessage(kCodeNeeded);
      return;
    }
    setBusy(true);
    const result = await verifyPersonal({ email: pending.email, name: storedName, password: pending.password }, code);
    setBusy(false);
    if (!result.profile) {
      setMessage(result.error ?? '');
      return;
    }
    toast.success('인증이 완료되어 로그인되었습니다.');
    onAuthenticated(result.profile);
  };

  const simple = async (request: () => Promise<PersonalSimpleResult | null>, fallback: string, done: (r: Partial<PersonalSimpleResult>) => void) => {
    setBusy(true);
    try {
      const reply: Partial<PersonalSimpleResult> = (await request()) ?? {};
      if (reply.success) done(reply);
      else setMessage(reply.error || fallback);
    } catch (err) {
      setMessage(errorText(err, kRequestError));
    } finally {
      setBusy(false);
    }
  };

  const resend = async () => {
    if (!pending || busy) return;
    setBusy(true);
    const outcome = await resendCode(pending.email, '재발송에 실패했습니다.');
    setBusy(false);
    if (outcome.sent) toast.success(outcome.text);
    else toast.error(outcome.text);
  };

  const sendResetCode = (e: FormEvent) => {
    e.preventDefault();
    const target = normalEmail(resetEmail);
    if (!target) {
      setMessage('이메일을 입력해 주세요.');
      return;
    }
    setMessage('');
    void simple(() => personalForgotPassword(target), '비밀번호 초기화 요청에 실패했습니다.', (r) => {
      setResetEmail(target);
      setCode('');
      setNewPassword('');
      toast.success(r.message || '인증 코드가 전송되었습니다.');
      setStep('reset-code');
    });
  };

  const resetPassword = (e: FormEvent) => {
    e.preventDefault();
    if (code.length !== 6) {
      setMessage(kCodeNeeded);
      return;
    }
    if (Array.from(newPassword).length < 8) {
      setMessage('새 비밀번호는 8자 이상이어야 합니다.');
      return;
    }
    setMessage('');
    void simple(() => personalResetPassword(resetEmail, code, newPassword), '비밀번호 재설정에 실패했습니다.', () => {
      toast.success('비밀번호가 성공적으로 변경되었습니다.');
      setEmail(resetEmail);
      setPassword('');
      setStep('login');
    });
  };

  const confirmReset = () => {
    if (window.confirm(kResetQuestion)) onResetProfile?.();
  };

  const subtitle =
    step === 'verify'
      ? '가입 시 사용한 이메일로 발송된 6자리 인증 코드를 입력해 주세요.'
      : step !== 'login'
        ? '가입 시 사용한 이메일을 입력하시면 비밀번호 재설정 링크를 보내드립니다.'
        : storedName
          ? `${storedName} 선생님, 환영합니다.`
          : '웹에서 가입한 개인 계정으로도 로그인할 수 있습니다.';
  const messageBox = message ? (
    <div className="pp-message ui-error" role="alert">
      {message}
    </div>
  ) : null;

  let body;
  if (autoRunning) {
    body = (
      <div className="school-auto-login" role="status">
        <span className="spinner dark large" aria-hidden="true" />
        <h2>자동 로그인 중입니다...</h2>
      </div>
    );
  } else if (step === 'verify' && pending) {
    body = (
      <form className="login-form ui-stack" onSubmit={(e) => void verify(e)}>
        <p className="pp-code-note ui-page-lead">
          <b>{pending.email}</b> 로 발송된 6자리 인증 코드를 입력해 주세요. (10분 유효)
        </p>
        <CodeField value={code} onChange={setCode} />
        {messageBox}
        <button type="submit" className="btn-primary" disabled={busy || code.length !== 6}>
          {busy ? (
            <>
              <span className="spinner" aria-hidden="true" /> 확인 중...
            </>
          ) : (
            '인증 완료 및 로그인'
          )}
        </button>
        <div className="pp-links">
          <button
            type="button"
            className="pp-link"
            disabled={busy}
            onClick={() => {
              setPending(null);
              setCode('');
              setMessage('');
              setStep('login');
            }}
          >
            <i className="fi fi-rr-arrow-left" aria-hidden="true" /> 다른 계정으로 로그인
          </button>
          <button type="button" className="pp-link" disabled={busy} onClick={() => void resend()}>
            인증 코드 재발송
          </button>
        </div>
      </form>
    );
  } else if (step === 'reset-email') {
    body = (
      <form className="login-form ui-stack" onSubmit={sendResetCode}>
        <div className="form-group">
          <label className="form-label" htmlFor="pp-reset-email">
            이메일
          </label>
          <input id="pp-reset-email" className="form-input" type="email" autoFocus placeholder="가입 시 사용한 이메일"
            value={resetEmail} onChange={(e) => setResetEmail(e.target.value)} />
        </div>
        {messageBox}
        <button type="submit" className="btn-primary" disabled={busy || !resetEmail.trim()}>
          인증 코드 발송
        </button>
        <button type="button" className="pp-link" onClick={() => { setMessage(''); setStep('login'); }}>
          로그인으로 돌아가기
        </button>
      </form>
    );
  } else if (step === 'reset-code') {
    body = (
      <form className="login-form ui-stack" onSubmit={resetPassword}>
        <p className="pp-code-note ui-page-lead">
          <b>{resetEmail}</b> 로 발송된 6자리 인증 코드를 입력해 주세요. (10분 유효)
        </p>
        <CodeField value={code} onChange={setCode} placeholder="000000" />
        <div className="form-group">
          <label className="form-label" htmlFor="pp-new-password">
            새 비밀번호
          </label>
          <input id="pp-new-password" className="form-input" type="password" placeholder="8자 이상" value={newPassword}
            onChange={(e) => setNewPassword(e.target.value)} />
        </div>
        {messageBox}
        <button type="submit" className="btn-primary"
          disabled={busy || code.length !== 6 || Array.from(newPassword).length < 8}>
          비밀번호 변경
        </button>
        <button type="button" className="pp-link" onClick={() => { setMessage(''); setStep('login'); }}>
          <i className="fi fi-rr-cross-small" aria-hidden="true" /> 취소
        </button>
      </form>
    );
  } else {
    body = (
      <form className="login-form ui-stack" onSubmit={submit}>
        <div className="form-group">
          <label className="form-label" htmlFor="pp-email">
            이메일
          </label>
          <input id="pp-email" className="form-input" type="email" maxLength={120} autoFocus={!storedEmail}
            placeholder={storedEmail || 'teacher@example.com'} value={email} onChange={(e) => setEmail(e.target.value)} />
          {storedEmail && <p className="pp-hint">저장된 이메일로 자동 입력되었습니다.</p>}
        </div>
        <div className="form-group">
          <label className="form-label" htmlFor="pp-password">
            비밀번호
          </label>
          <input id="pp-password" className="form-input" type="password" placeholder="비밀번호" autoFocus={!!storedEmail}
            value={password} onChange={(e) => setPassword(e.target.value)} />
        </div>
        <label className="school-check">
          <input type="checkbox" checked={keep} onChange={(e) => setKeep(e.target.checked)} /> 자동 로그인
        </label>
        {messageBox}
        <button type="submit" className="btn-primary" disabled={busy || !email.trim() || !password}>
          {busy ? (
            <>
              <span className="spinner" aria-hidden="true" /> 확인 중...
            </>
          ) : (
            '로그인'
          )}
        </button>
        <button
          type="button"
          className="pp-link"
          onClick={() => {
            setMessage('');
            setResetEmail(email.trim() || storedEmail);
            setStep('reset-email');
          }}
        >
          비밀번호를 잊으셨나요?
        </button>
      </form>
    );
  }

  return (
    <div className="login-container pp-scroll" key={step}>
      <div className="login-bg-glow blue" />
      <div className="login-bg-glow purple" />
      <div className="login-card ui-card pp-login-card">
        <div className="login-logo">
          <img src="/logo.svg" width={56} height={56} alt="kestrowan" />
          <h1>kestrowan · 개인용</h1>
          <p>{subtitle}</p>
        </div>
        {body}
      </div>
      {step !== 'verify' && !autoRunning && (
        <div className="pp-below">
          <button type="button" className="pp-link" onClick={onBackToModeChoice}>
            <i className="fi fi-rr-arrow-left" aria-hidden="true" /> 모드 다시 선택
          </button>
          {onResetProfile && (
            <button type="button" className="pp-link" onClick={confirmReset}>
              계정 초기화
            </button>
          )}
        </div>
      )}
    </div>
  );
}
