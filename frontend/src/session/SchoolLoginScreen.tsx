import { useState, type FormEvent } from 'react';
import { toast } from 'sonner';
import type { UserRecord } from '../shell/user';
import { callApp } from './backend';
import { LoginCard } from './LoginCard';

export interface SchoolLoginScreenProps {
  onSignedIn(user: UserRecord): void;
  onBackToModeChoice?(): void;
}

interface LoginResult {
  success?: boolean;
  error?: string;
  user_id?: string | number;
  user_name?: string;
  user_role?: string;
  school_name?: string;
  department?: string;
  grade?: number;
  class_num?: number;
  task_name?: string;
  class_phone?: string;
  is_offline?: boolean;
  refresh_token?: string;
}

// Sign-in against the school server with an id and a password; the full screen replaces this.
export function SchoolLoginScreen({ onSignedIn, onBackToModeChoice }: SchoolLoginScreenProps) {
  const [loginId, setLoginId] = useState('');
  const [password, setPassword] = useState('');
  const [busy, setBusy] = useState(false);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (!loginId || !password) {
      toast.warning('이메일 또는 전화번호와 비밀번호를 입력해주세요');
      return;
    }
    setBusy(true);
    try {
      const result = await callApp<LoginResult>('Login', loginId, password);
      if (!result?.success) {
        toast.error(result?.error || '로그인에 실패했습니다');
        return;
      }
      localStorage.setItem('lastLoginIdentifier', loginId);
      if (result.refresh_token) localStorage.setItem('refreshToken', result.refresh_token);
      onSignedIn({
        id: String(result.user_id ?? ''),
        name: result.user_name,
        role: result.user_role,
        school: result.school_name,
        department: result.department,
        grade: result.grade,
        classNum: result.class_num,
        taskName: result.task_name,
        classPhone: result.class_phone,
        isOffline: result.is_offline === true,
      });
    } catch {
      toast.error('서버에 연결할 수 없습니다');
    } finally {
      setBusy(false);
    }
  };

  return (
    <LoginCard subtitle="플러그인 기반 학교 서비스 플랫폼">
      <form className="login-form" onSubmit={submit}>
        <div className="form-group">
          <label className="form-label" htmlFor="school-login-id">
            이메일 또는 전화번호
          </label>
          <input
            id="school-login-id"
            className="form-input"
            value={loginId}
            autoFocus
            autoComplete="username"
            onChange={(e) => setLoginId(e.target.value)}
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
        <button type="submit" className="btn-primary" disabled={busy}>
          {busy ? '처리 중...' : '로그인'}
        </button>
      </form>
      {onBackToModeChoice && (
        <button type="button" className="login-link" onClick={onBackToModeChoice}>
          <i className="fi fi-rr-arrow-left" aria-hidden="true" /> 모드 다시 선택 (개인용/학교용)
        </button>
      )}
    </LoginCard>
  );
}
