import type { PersonalProfile } from '../shell/user';
import { LoginCard } from './LoginCard';

export interface PersonalLoginScreenProps {
  onAuthenticated(profile: PersonalProfile): void;
  onResetProfile(): void;
  onBackToModeChoice(): void;
}

// Stand-in for the personal sign-in screen.
export function PersonalLoginScreen({ onBackToModeChoice }: PersonalLoginScreenProps) {
  return (
    <LoginCard subtitle="개인용 로그인">
      <p className="login-note">개인용 로그인 화면은 준비 중입니다.</p>
      <button type="button" className="login-link" onClick={onBackToModeChoice}>
        <i className="fi fi-rr-arrow-left" aria-hidden="true" /> 모드 다시 선택 (개인용/학교용)
      </button>
    </LoginCard>
  );
}
