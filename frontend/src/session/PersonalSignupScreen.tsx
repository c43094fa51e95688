import type { PersonalProfile } from '../shell/user';
import { LoginCard } from './LoginCard';

export interface PersonalSignupScreenProps {
  onProfileSaved(profile: PersonalProfile): void;
  onBackToModeChoice(): void;
  onShowLogin?(): void;
}

// Stand-in for the personal sign-up screen.
export function PersonalSignupScreen({ onBackToModeChoice, onShowLogin }: PersonalSignupScreenProps) {
  return (
    <LoginCard subtitle="개인용 회원 가입">
      <p className="login-note">개인용 회원 가입 화면은 준비 중입니다.</p>
      {onShowLogin && (
        <button type="button" className="login-link" onClick={onShowLogin}>
          이미 계정이 있으신가요? 로그인하기
        </button>
      )}
      <button type="button" className="login-link" onClick={onBackToModeChoice}>
        <i className="fi fi-rr-arrow-left" aria-hidden="true" /> 모드 다시 선택 (개인용/학교용)
      </button>
    </LoginCard>
  );
}
