// The sections of the settings page that other parts of the program fill: the account cards,
// the student-web login card, the AI cards and the announcements. Each shows its frame here.
import {
  AdoptionEntryCard,
  AnnouncementsCard,
  PersonalPasswordSection,
  PersonalProfileCard,
  SchoolUserCard,
} from '../../session/AccountCards';
import { AIBenchmarkCard } from '../../ai/AIBenchmarkCard';
import { LocalAICard } from '../../ai/LocalAICard';
import { StudentWebLoginCard } from '../../plugins/StudentWebLoginCard';
import type { PersonalProfile, UserRecord } from '../../ui/user';
import { SettingsSection } from './SettingsSection';

export function AdoptionWizardEntry({ onFinish }: { onFinish?(): void }) {
  return <AdoptionEntryCard onFinish={onFinish} />;
}

export function PersonalAccountSections({ onSaved }: { onSaved(profile: PersonalProfile): void }) {
  return (
    <>
      <SettingsSection icon="fi fi-rr-user" title="내 프로필">
        <PersonalProfileCard onSaved={onSaved} />
      </SettingsSection>
      <SettingsSection icon="fi fi-rr-key" title="비밀번호 변경">
        <PersonalPasswordSection />
      </SettingsSection>
    </>
  );
}

export function SchoolAccountSection({ user, openProfile }: { user: UserRecord; openProfile(): void }) {
  return (
    <SettingsSection icon="fi fi-rr-id-badge" title="사용자 정보 및 비밀번호 변경">
      <SchoolUserCard user={user} openProfile={openProfile} />
    </SettingsSection>
  );
}

export function StudentWebLoginSection() {
  return (
    <SettingsSection icon="fi fi-rr-qrcode" title="학생 기기 등록">
      <StudentWebLoginCard />
    </SettingsSection>
  );
}

export function AISections() {
  return (
    <>
      <SettingsSection icon="fi fi-rr-dashboard" title="AI 성능 진단">
        <AIBenchmarkCard />
      </SettingsSection>
      <SettingsSection icon="fi fi-rr-microchip" title="로컬 AI 관리">
        <LocalAICard />
      </SettingsSection>
    </>
  );
}

export function AnnouncementsSection() {
  return (
    <SettingsSection icon="fi fi-rr-megaphone" title="공지사항">
      <AnnouncementsCard />
    </SettingsSection>
  );
}
