// The forgotten-password flow of the school screen: a code sent to the registered e-mail address,
// then a new password set with that code.
import { useState, type FormEvent } from 'react';
import { toast } from 'sonner';
import { CodeField } from './CodeField';
import { charCount } from './loginFormat';
import { forgotPassword, resetPassword } from './calls';
import type { BasicAPIResponse } from '../bridge/operations.gen';

export interface PasswordResetScreenProps {
  initialEmail: string;
  onBack(): void;
  // After a successful change, with the address used.
  onDone(email: string): void;
}


const kNoEmail = '이메일을 입력해 주세요.';
const kForgotFailed = '비밀번호 초기화 요청에 실패했습니다.';
const kCodeSent = '인증 코드가 전송되었습니다.';
const kBadCode = '6자리 인증 코드를 입력해 주세요.';
const kShortPassword = '새 비밀번호는 8자 이상이어야 합니다.';
const kResetFailed = '비밀번호 재설정에 실패했습니다.';
const kResetDone = '비밀번호가 성공적으로 변경되었습니다.';
const kRequestFailed = '요청 중 오류가 발생했습니다.';

export function PasswordResetScreen({ initialEmail, onBack, onDone }: PasswordResetScreenProps) {
  const [step, setStep] = useState<1 | 2>(1);
  const [email, setEmail] = useState(initialEmail);
  const [sentTo, setSentTo] = useState('');
  const [code, setCode] = useState('');
  const [newPassword, setNewPassword] = useState('');
  const [busy, setBusy] = useState(false);

  const sendCode = async (e: FormEvent) => {
    e.preventDefault();
    if (busy) return;
    const address = email.trim().toLowerCase();
    if (!address) {
      toast.error(kNoEmail);
      return;
    }
    setBusy(true);
    try {
      const reply: BasicAPIResponse | null = await forgotPassword(address);
      if (reply?.ok !== true) {
        toast.error(reply?.error || kForgotFailed);
        return;
      }
      toast.success(reply.message || kCodeSent);
      setSentTo(address);
      setStep(2);
    } catch {
      toast.error(kRequestFailed);
    } finally {
      setBusy(false);
    }
  };

  const changePassword = async (e: FormEvent) => {
    e.preventDefault();
    if (busy) return;
    if (!/^\d{6}$/.test(code)) {
      toast.error(kBadCode);
      return;
    }
    if (charCount(newPassword) < 8) {
      toast.error(kShortPassword);
      return;
    }
    setBusy(true);
    try {
      const reply: BasicAPIResponse | null = await resetPassword(sentTo, code, newPassword);
      if (reply?.ok !== true) {
        toast.error(reply?.error || kResetFailed);
        return;
      }
      toast.success(kResetDone);
      onDone(sentTo);
    } catch {
      toast.error(kRequestFailed);
    } finally {
      setBusy(false);
    }
  };

  if (step === 1) {
    return (
      <form className="login-form ui-stack" onSubmit={sendCode} noValidate>
        <p className="school-reset-lead ui-page-lead">가입 시 등록한 이메일을 입력하시면 인증 코드를 보내드립니다.</p>
        <p className="school-reset-warning">이메일이 등록되어 있지 않은 계정은 관리자에게 문의해 주세요.</p>
        <div className="form-group">
          <label className="form-label" htmlFor="school-reset-email">
            이메일
          </label>
          <input
            id="school-reset-email"
            className="form-input"
            inputMode="email"
            value={email}
            placeholder="가입 시 등록한 이메일"
            autoComplete="email"
            autoFocus
            onChange={(e) => setEmail(e.target.value)}
          />
        </div>
        <button type="submit" className="btn-primary" disabled={busy || !email.trim()}>
          {busy && <span className="spinner" aria-hidden="true" />}
          인증 코드 발송
        </button>
        <button type="button" className="school-text-button" onClick={onBack}>
          로그인으로 돌아가기
        </button>
      </form>
    );
  }

  const ready = /^\d{6}$/.test(code) && charCount(newPassword) >= 8;
  return (
    <form className="login-form ui-stack" onSubmit={changePassword} noValidate>
      <p className="school-reset-lead ui-page-lead">
        <strong>{sentTo}</strong> 로 발송된 6자리 인증 코드를 입력해 주세요. (10분 유효)
      </p>
      <CodeField value={code} onChange={setCode} placeholder="000000" look="school-code-input" />
      <div className="form-group">
        <label className="form-label" htmlFor="school-reset-password">
          새 비밀번호
        </label>
        <input
          id="school-reset-password"
          className="form-input"
          type="password"
          value={newPassword}
          placeholder="8자 이상"
          autoComplete="new-password"
          onChange={(e) => setNewPassword(e.target.value)}
        />
      </div>
      <button type="submit" className="btn-primary" disabled={busy || !ready}>
        {busy && <span className="spinner" aria-hidden="true" />}
        비밀번호 변경
      </button>
      <button type="button" className="school-text-button" onClick={onBack}>
        <i className="fi fi-rr-arrow-left" aria-hidden="true" /> 취소
      </button>
    </form>
  );
}
