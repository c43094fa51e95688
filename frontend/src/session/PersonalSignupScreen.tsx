// Personal sign-up: the profile form, then the e-mailed code; a confirmed code signs in at once.
import { useState, type FormEvent } from 'react';
import { toast } from 'sonner';
import type { PersonalProfile } from '../ui/user';
import { offers } from '../bridge';
import { CodeField } from './CodeField';
import { PersonalProfileForm } from './PersonalProfileForm';
import type { ProfileRecord } from './personalProfileRecord';
import { errorText, normalEmail, resendCode, verifyPersonal, type PersonalAuthResult } from './personalSignIn';
import './schoolLogin.css';
import './personalScreens.css';
import './profileFields.css';
import { personalSignup, personalSignupWithProfile } from './calls';

export interface PersonalSignupScreenProps {
  onProfileSaved(profile: Partial<PersonalProfile>): void;
  onBackToModeChoice(): void;
  onShowLogin?(): void;
}

const kMissing = '이메일과 비밀번호를 확인해 주세요.';
const kSignupFailed = '가입에 실패했습니다.';
const kSignupError = '가입 중 오류가 발생했습니다.';
const kCodeSent = '이메일로 인증 코드를 발송했습니다.';
const kCodeNeeded = '6자리 인증 코드를 입력해 주세요.';

function signupRequest(r: ProfileRecord, email: string) {
  return {
    email,
    password: r.password ?? '',
    name: r.name ?? '',
    phone: r.phone ?? '',
    school_name: r.school_name ?? '',
    school_code: r.school_code ?? '',
    school_address: r.school_address ?? '',
    school_region: r.school_region ?? '',
    department: r.department ?? '',
    task_name: r.task_name ?? '',
    grade: r.grade ?? 0,
    class_num: r.class_num ?? 0,
    privacy_consent: r.privacy_consent ?? false,
  };
}

export function PersonalSignupScreen({ onProfileSaved, onBackToModeChoice, onShowLogin }: PersonalSignupScreenProps) {
  const [pending, setPending] = useState<(ProfileRecord & { email: string }) | null>(null);
  const [code, setCode] = useState('');
  const [busy, setBusy] = useState(false);

  const signUp = async (record: ProfileRecord) => {
    const email = normalEmail(record.email ?? '');
    if (!email || !record.password) {
      toast.error(kMissing);
      return;
    }
    setBusy(true);
    try {
      const reply: PersonalAuthResult | null = offers('PersonalSignupWithProfile')
        ? await personalSignupWithProfile(signupRequest(record, email))
        : await personalSignup(email, record.password, record.name ?? '');
      if (!reply?.success) {
        toast.error(reply?.error || kSignupFailed);
        return;
      }
      setPending({ ...record, email, login_id: email });
      setCode('');
      toast.success(reply.message || kCodeSent);
    } catch (err) {
      toast.error(errorText(err, kSignupError));
    } finally {
      setBusy(false);
    }
  };

  const verify = async (e: FormEvent) => {
    e.preventDefault();
    if (!pending || busy) return;
    if (code.length !== 6) {
      toast.warning(kCodeNeeded);
      return;
    }
    setBusy(true);
    const result = await verifyPersonal(pending, code);
    setBusy(false);
    if (!result.profile) {
      toast.error(result.error);
      return;
    }
    toast.success('가입과 인증이 완료되었습니다.');
    onProfileSaved(result.profile);
  };

  const resend = async () => {
    if (!pending || busy) return;
    setBusy(true);
    const outcome = await resendCode(pending.email, '재발송 실패');
    setBusy(false);
    if (outcome.sent) toast.success(outcome.text);
    else toast.error(outcome.text);
  };

  return (
    <div className="login-container pp-scroll">
      <div className="login-bg-glow blue" />
      <div className="login-bg-glow purple" />
      <div className="login-card ui-card pp-signup-card">
        <div className="login-logo">
          <img src="/logo.svg" width={56} height={56} alt="kestrowan" />
          <h1>kestrowan · 개인용</h1>
          <p>웹과 교사앱에서 함께 사용하는 개인 계정을 만듭니다. 이메일 인증 후 교사앱에 바로 로그인됩니다.</p>
        </div>
        {pending ? (
          <form className="login-form ui-stack" onSubmit={(e) => void verify(e)}>
            <p className="pp-code-note ui-page-lead">
              <b>{pending.email}</b> 로 발송된 6자리 인증 코드를 입력해 주세요.
            </p>
            <CodeField value={code} onChange={setCode} />
            <button type="submit" className="btn-primary" disabled={busy || code.length !== 6}>
              {busy ? '확인 중...' : '인증 완료 및 로그인'}
            </button>
            <div className="pp-links">
              <button type="button" className="pp-link" onClick={() => setPending(null)}>
                가입 정보 수정
              </button>
              <button type="button" className="pp-link" disabled={busy} onClick={() => void resend()}>
                인증 코드 재발송
              </button>
            </div>
          </form>
        ) : (
          <>
            <PersonalProfileForm
              submitLabel="회원 가입"
              busy={busy}
              busyLabel="가입 중..."
              schoolRequired
              requirePasswordSetup
              saveLocally={false}
              onSaved={signUp}
              secondary={{ label: '모드 다시 선택', onClick: onBackToModeChoice }}
            />
            {onShowLogin && (
              <p className="pp-switch">
                이미 계정이 있으신가요?{' '}
                <button type="button" className="pp-link underline" onClick={onShowLogin}>
                  로그인 화면으로
                </button>
              </p>
            )}
          </>
        )}
      </div>
    </div>
  );
}
