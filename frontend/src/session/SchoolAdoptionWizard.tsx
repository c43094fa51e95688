// Moving from personal use to the school's own server: connect, sign in or sign up there with the
// same e-mail, copy the local roster over, switch the mode. Local records stay on the PC.
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { toast } from 'sonner';
import { useDialogKeys } from '../ui/useDialogKeys';
import { getLocalStudents } from '../ui/students';
import type { PersonalProfile } from '../ui/user';
import { serverHost } from './api';
import { importRoster, registerAtSchool, registerBody, type ImportResult } from './adoption';
import { isValidEmail } from './loginFormat';
import { errorText } from './personalSignIn';
import type { LocalStudent } from './rosterWorkbook';
import { storageGet, storageSet } from './schoolUser';
import { schoolBase } from './useConnectionProbe';
import './personalScreens.css';
import './profileFields.css';
import { checkConnection, getAPIBase, getPersonalProfile, login, setAPIBase, setAppMode } from './calls';

type Step = 'server' | 'auth' | 'students' | 'finalize';
type Status = 'idle' | 'checking' | 'ok' | 'fail';

const kSteps: Array<[Step, string]> = [
  ['server', '서버'],
  ['auth', '계정'],
  ['students', '학생'],
  ['finalize', '전환'],
];
const kShownStudents = 200;

export interface SchoolAdoptionWizardProps {
  onClose(): void;
  onFinish(): void;
}

export function SchoolAdoptionWizard({ onClose, onFinish }: SchoolAdoptionWizardProps) {
  const [step, setStep] = useState<Step>('server');
  const [address, setAddress] = useState(() => storageGet('serverIP') || 'localhost');
  const [status, setStatus] = useState<Status>('idle');
  const [profile, setProfile] = useState<PersonalProfile | null>(null);
  const [choice, setChoice] = useState<'login' | 'register'>('login');
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [confirm, setConfirm] = useState('');
  const [phone, setPhone] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const [students, setStudents] = useState<LocalStudent[]>([]);
  const [uploading, setUploading] = useState(false);
  const [result, setResult] = useState<ImportResult | null>(null);
  const [switching, setSwitching] = useState(false);
  const baseAtOpening = useRef<Promise<string>>();
  const schoolAt = useRef('');
  const dialogRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    baseAtOpening.current = getAPIBase().then(
      (b) => (typeof b === 'string' ? b : ''),
      () => '',
    );
    getPersonalProfile()
      .then((p: PersonalProfile | null) => {
        setProfile(p ?? null);
        setEmail(((p?.email || p?.login_id) ?? '').replace(/\s/g, '').toLowerCase());
      })
      .catch(() => {});
  }, []);

  // Closing before the end leaves no school address behind the personal sign-in's token.
  const close = async () => {
    const base = await baseAtOpening.current;
    if (base) await setAPIBase(base).catch(() => {});
    onClose();
  };
  useDialogKeys(dialogRef, () => void close());

  const check = async (e?: FormEvent) => {
    e?.preventDefault();
    if (status === 'checking') return;
    setStatus('checking');
    setError('');
    try {
      const host = serverHost(address).trim() || 'localhost';
      const base = schoolBase(host);
      await setAPIBase(base);
      storageSet('serverIP', host);
      schoolAt.current = base;
      if ((await checkConnection()) === true) {
        setStatus('ok');
        setStep('auth');
      } else {
        setStatus('fail');
        toast.error('학교 서버에 연결할 수 없습니다. IP 주소 또는 서버 실행 상태를 확인해 주세요.');
      }
    } catch {
      setStatus('fail');
      toast.error('서버 확인 중 오류가 발생했습니다.');
    }
  };

  const enterStudents = async () => {
    setStep('students');
    try {
      setStudents(await getLocalStudents(0, 0));
    } catch {
      setStudents([]);
    }
  };

  const signIn = async (mail: string) => {
    const reply: { success?: boolean; error?: string; refresh_token?: string } | null = await login(mail, password);
    if (!reply?.success) {
      setError(reply?.error || '로그인에 실패했습니다');
      return;
    }
    if (reply.refresh_token) storageSet('refreshToken', reply.refresh_token);
    await enterStudents();
  };

  const account = async (e: FormEvent) => {
    e.preventDefault();
    if (busy) return;
    setError('');
    const mail = email.trim().toLowerCase();
    if (choice === 'register') {
      const warning =
        Array.from(password).length < 8
          ? '암호는 8자 이상이어야 합니다.'
          : password !== confirm
            ? '암호가 일치하지 않습니다.'
            : !isValidEmail(mail)
              ? '이메일 형식이 올바르지 않습니다.'
              : !profile?.school_code || !profile?.school_name
                ? '개인용 프로필에 학교 정보가 없습니다. 설정에서 학교를 먼저 선택해 주세요.'
                : null;
      if (warning) {
        setError(warning);
        return;
      }
    } else if (!isValidEmail(mail)) {
      setError('이메일 형식이 올바르지 않습니다.');
      return;
    }
    setBusy(true);
    try {
      if (choice === 'register') {
        const refused = await registerAtSchool(schoolAt.current, registerBody(profile, mail, password, phone));
        if (refused) {
          setError(refused);
          return;
        }
      }
      await signIn(mail);
    } catch (err) {
      setError(
        errorText(err, choice === 'register' ? '가입 실패' : '로그인 실패. 학교 서버에 계정이 없다면 [새로 가입]을 선택해 주세요.'),
      );
    } finally {
      setBusy(false);
    }
  };

  const upload = async () => {
    if (uploading) return;
    setUploading(true);
    try {
      const outcome = await importRoster(schoolAt.current, students);
      if (outcome.result) {
        setResult(outcome.result);
        toast.success(outcome.toast);
      } else {
        toast.error(outcome.toast);
      }
    } catch (err) {
      toast.error(errorText(err, '학생 이관에 실패했습니다.'));
    } finally {
      setUploading(false);
    }
  };

  const finish = async () => {
    if (switching) return;
    setSwitching(true);
    try {
      await setAppMode('school');
      storageSet('appMode', 'school');
      onFinish();
    } catch (err) {
      toast.error(errorText(err, '모드 전환에 실패했습니다.'));
      setSwitching(false);
    }
  };

  const current = kSteps.findIndex(([s]) => s === step);
  const hasSchool = !!profile?.school_code && !!profile?.school_name;

  return (
    <div className="wiz-backdrop ui-backdrop" onMouseDown={(e) => e.target === e.currentTarget && void close()}>
      <div
        className="wiz-dialog ui-dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby="wiz-title"
        ref={dialogRef}
      >
        <header className="wiz-head ui-dialog-head">
          <h2 id="wiz-title">학교 도입 · 계정/데이터 통합</h2>
          <button type="button" className="ann-close ui-dialog-close" aria-label="닫기" onClick={() => void close()}>
            <i className="fi fi-rr-cross-small" aria-hidden="true" />
          </button>
        </header>
        <ol className="wiz-steps">
          {kSteps.map(([s, label], i) => (
            <li key={s} className={i <= current ? 'on' : ''} aria-current={i === current ? 'step' : undefined}>
              {i > 0 && <span className="wiz-arrow">→</span>}
              <span className={i <= current ? 'wiz-pill ui-badge' : 'wiz-pill ui-badge is-muted'}>
                {i + 1}. {label}
              </span>
            </li>
          ))}
        </ol>
        <div className="wiz-body">
          {step === 'server' && (
            <form onSubmit={(e) => void check(e)}>
              <h3>1단계 · 학교 서버 확인</h3>
              <p className="wiz-hint">학교가 알려준 서버 IP를 입력하고 연결 상태를 확인합니다.</p>
              <label className="form-label" htmlFor="wiz-ip">학교 서버 IP</label>
              <div className="wiz-row ui-row">
                <input id="wiz-ip" className="form-input" autoFocus placeholder="예: 192.168.0.10 또는 localhost"
                  value={address} onChange={(e) => setAddress(e.target.value)} />
                <button type="submit" className="btn-primary" disabled={status === 'checking'}>
                  {status === 'checking' ? '확인 중...' : '연결 확인'}
                </button>
                {status === 'ok' && <span className="pp-good">✓ 연결됨</span>}
                {status === 'fail' && <span className="pp-bad">✗ 연결 실패</span>}
              </div>
            </form>
          )}
          {step === 'auth' && (
            <form onSubmit={(e) => void account(e)}>
              <h3>2단계 · 학교 서버에 계정 연결</h3>
              <p className="wiz-hint">
                개인용에서 사용한 이메일/비밀번호 그대로 사용할 수 있습니다. 학교 서버에 계정이 없다면 [새로 가입]을 눌러 동일 정보로
                만드세요.
              </p>
              <div className="pp-positions" role="group">
                {(['login', 'register'] as const).map((c) => (
                  <button key={c} type="button" className={choice === c ? 'pp-position chosen' : 'pp-position'} aria-pressed={choice === c}
                    onClick={() => {
                      setChoice(c);
                      setError('');
                    }}>
                    {c === 'login' ? '기존 계정으로 로그인' : '새로 가입'}
                  </button>
                ))}
              </div>
              <div className="form-group">
                <label className="form-label" htmlFor="wiz-email">이메일</label>
                <input id="wiz-email" className="form-input" type="email" placeholder="개인용에서 사용한 이메일" value={email}
                  onChange={(e) => setEmail(e.target.value.replace(/\s/g, '').toLowerCase())} />
              </div>
              <div className="form-group">
                <label className="form-label" htmlFor="wiz-pw">비밀번호</label>
                <input id="wiz-pw" className="form-input" type="password" value={password} onChange={(e) => setPassword(e.target.value)} />
              </div>
              {choice === 'register' && (
                <>
                  <div className="form-group">
                    <label className="form-label" htmlFor="wiz-pw2">비밀번호 확인</label>
                    <input id="wiz-pw2" className="form-input" type="password" value={confirm} onChange={(e) => setConfirm(e.target.value)} />
                  </div>
                  <div className="form-group">
                    <label className="form-label" htmlFor="wiz-phone">휴대전화 (선택)</label>
                    <input id="wiz-phone" className="form-input" placeholder="예: 010-1234-5678" value={phone} onChange={(e) => setPhone(e.target.value)} />
                  </div>
                  <div className="wiz-profile">
                    <div>
                      학교: {profile?.school_name || '(미설정)'}
                      {profile?.school_code ? ` · ${profile.school_code}` : ''}
                    </div>
                    <div>
                      이름: {profile?.name || '(미설정)'} · 담당: {profile?.grade || 0}학년 {profile?.class_num || 0}반
                    </div>
                    {!hasSchool && <p className="pp-bad">학교 정보가 없으면 가입할 수 없습니다. 설정에서 먼저 학교를 선택하세요.</p>}
                  </div>
                </>
              )}
              {error && <div className="pp-message ui-error" role="alert">{error}</div>}
              <button type="submit" className="btn-primary" disabled={busy || !email.trim() || !password}>
                {busy ? '처리 중...' : choice === 'login' ? '로그인 후 다음' : '가입 후 다음'}
              </button>
            </form>
          )}
          {step === 'students' && (
            <div>
              <h3>3단계 · 학생 명단 이관</h3>
              <p className="wiz-hint">
                로컬에 저장된 {students.length}명의 학생을 학교 서버로 이관합니다. 학교에 같은 학년·반·번호의 학생이 이미 있으면 자동으로
                건너뜁니다.
              </p>
              {students.length === 0 ? (
                <>
                  <p>이관할 로컬 학생이 없습니다. 다음 단계로 넘어갈 수 있습니다.</p>
                  <button type="button" className="btn-primary" onClick={() => setStep('finalize')}>다음 단계</button>
                </>
              ) : (
                <>
                  <div className="wiz-table">
                    <table className="ui-table">
                      <thead>
                        <tr>
                          <th>학년</th>
                          <th>반</th>
                          <th>번호</th>
                          <th>이름</th>
                          <th>성별</th>
                        </tr>
                      </thead>
                      <tbody>
                        {students.slice(0, kShownStudents).map((s, i) => (
                          <tr key={i}>
                            <td>{s.grade}</td>
                            <td>{s.class_num}</td>
                            <td>{s.student_number ?? s.number}</td>
                            <td>{s.name}</td>
                            <td>{s.gender}</td>
                          </tr>
                        ))}
                      </tbody>
                    </table>
                  </div>
                  {result && (
                    <p className="wiz-result">
                      총 {result.total}명 · 생성 {result.created}명 · 건너뜀 {result.skipped}명
                      {result.errors.length > 0 && ` 경고 ${result.errors.length}건`}
                    </p>
                  )}
                  <div className="wiz-row ui-row">
                    <button type="button" className="btn-primary" disabled={uploading} onClick={() => void upload()}>
                      {uploading ? '이관 중...' : result ? '다시 이관' : '학교 서버로 이관'}
                    </button>
                    <button type="button" className="btn-secondary" onClick={() => setStep('finalize')}>나중에 이관 (건너뛰기)</button>
                    {result && (
                      <button type="button" className="btn-primary" onClick={() => setStep('finalize')}>다음 단계 →</button>
                    )}
                  </div>
                </>
              )}
            </div>
          )}
          {step === 'finalize' && (
            <div>
              <h3>4단계 · 학교용으로 전환</h3>
              <p className="wiz-hint">
                모든 준비가 끝났습니다. 학교용 모드로 전환하면 학교 서버와 연동되는 메뉴가 활성화됩니다. 개인용 데이터는 PC에 그대로
                보존되며, 언제든 다시 개인용으로 돌아올 수 있습니다.
              </p>
              <div className="wiz-profile">
                <b>요약</b>
                <div>학교 서버: {address}</div>
                <div>이메일: {email}</div>
                <div>학생 이관: {result ? `${result.created}명 생성, ${result.skipped}명 건너뜀` : '건너뜀'}</div>
              </div>
              <button type="button" className="btn-primary" disabled={switching} onClick={() => void finish()}>
                {switching ? '전환 중...' : '학교용으로 전환하기'}
              </button>
            </div>
          )}
        </div>
      </div>
    </div>
  );
}
