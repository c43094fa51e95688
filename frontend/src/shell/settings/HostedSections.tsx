// The sections of the settings page that other parts of the program fill: the account cards,
// the student-web login card, the AI cards and the announcements. Each shows its frame here.
import { PendingCard, SettingsSection } from './SettingsSection';

export function AdoptionWizardEntry() {
  return <PendingCard title="학교가 kestrowan를 도입했나요? — 통합 마법사" />;
}

export function PersonalAccountSections() {
  return (
    <>
      <SettingsSection icon="fi fi-rr-user" title="내 프로필">
        <PendingCard />
      </SettingsSection>
      <SettingsSection icon="fi fi-rr-key" title="비밀번호 변경">
        <PendingCard />
      </SettingsSection>
    </>
  );
}

export function SchoolAccountSection() {
  return (
    <SettingsSection icon="fi fi-rr-id-badge" title="사용자 정보 및 비밀번호 변경">
      <PendingCard />
    </SettingsSection>
  );
}

export function StudentWebLoginCard() {
  return (
    <SettingsSection icon="fi fi-rr-qrcode" title="학생 웹 로그인">
      <PendingCard />
    </SettingsSection>
  );
}

export function AISections() {
  return (
    <>
      <SettingsSection icon="fi fi-rr-dashboard" title="AI 성능 진단">
        <PendingCard />
      </SettingsSection>
      <SettingsSection icon="fi fi-rr-microchip" title="로컬 AI 관리">
        <PendingCard />
      </SettingsSection>
    </>
  );
}

export function AnnouncementsSection() {
  return (
    <SettingsSection icon="fi fi-rr-megaphone" title="공지사항">
      <PendingCard />
    </SettingsSection>
  );
}
