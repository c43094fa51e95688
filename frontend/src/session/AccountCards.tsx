// The settings page's account cards: the personal profile and password in personal mode, the
// user card in school mode, the adoption wizard's entry and the announcements card.
import { useState } from 'react';
import { toast } from 'sonner';
import type { PersonalProfile, UserRecord } from '../ui/user';
import { PersonalPasswordCard } from './PersonalPasswordCard';
import { PersonalProfileForm } from './PersonalProfileForm';
import { SchoolAdoptionWizard } from './SchoolAdoptionWizard';

export function PersonalProfileCard({ onSaved }: { onSaved(profile: Partial<PersonalProfile>): void }) {
  return (
    <div className="settings-card ui-panel">
      <p className="acc-text">
        모든 값은 PC 안에만 저장됩니다. 학교용 모드로 전환할 때 회원가입 양식에 자동으로 채워집니다.
      </p>
      <PersonalProfileForm
        compact
        submitLabel="프로필 저장"
        onSaved={(record) => {
          toast.success('프로필이 저장되었습니다.');
          onSaved(record);
        }}
      />
    </div>
  );
}

export function PersonalPasswordSection() {
  return (
    <>
      <p className="acc-text">이 PC의 로컬 로그인에 사용되는 비밀번호를 변경합니다.</p>
      <PersonalPasswordCard />
    </>
  );
}

export function SchoolUserCard({ user, openProfile }: { user: UserRecord; openProfile(): void }) {
  const name = user.name ?? '';
  return (
    <div className="settings-card ui-panel ui-row acc-user">
      <span className="acc-badge" aria-hidden="true">
        {Array.from(name)[0] ?? ''}
      </span>
      <div className="acc-who">
        <strong>{name} 선생님</strong>
        <span>
          {user.school ?? ''}
          {user.department ? ` · ${user.department}` : ''}
        </span>
      </div>
      <div className="acc-actions ui-row">
        <button type="button" className="btn-secondary" onClick={openProfile}>
          <i className="fi fi-rr-user-pen" aria-hidden="true" /> 프로필 정보 변경
        </button>
        <button type="button" className="btn-secondary" onClick={openProfile}>
          <i className="fi fi-rr-key" aria-hidden="true" /> 비밀번호 변경
        </button>
        <button type="button" className="btn-secondary" onClick={openProfile}>
          <i className="fi fi-rr-picture" aria-hidden="true" /> 프로필 사진 변경
        </button>
      </div>
    </div>
  );
}

export function AdoptionEntryCard({ onFinish }: { onFinish?(): void }) {
  const [open, setOpen] = useState(false);
  const finish = () => {
    setOpen(false);
    if (onFinish) onFinish();
    else window.location.reload();
  };
  return (
    <div className="settings-card ui-panel acc-adopt">
      <h3 className="settings-card-title ui-heading">
        <i className="fi fi-rr-rocket-lunch" aria-hidden="true" /> 학교가 kestrowan를 도입했나요? — 통합 마법사
      </h3>
      <p className="acc-text">
        같은 아이디로 학교 서버에 가입/로그인하고, 로컬에 저장한 학생 명단을 한 번에 이관합니다. 상담·평가 기록은 PC에 그대로
        보존됩니다.
      </p>
      <button type="button" className="btn-primary" onClick={() => setOpen(true)}>
        시작하기 →
      </button>
      {open && <SchoolAdoptionWizard onClose={() => setOpen(false)} onFinish={finish} />}
    </div>
  );
}

export function AnnouncementsCard() {
  return (
    <div className="settings-card ui-panel">
      <h3 className="settings-card-title ui-heading">운영팀 공지사항</h3>
      <p className="acc-text">업데이트 안내, 점검 등 운영팀이 보낸 공지를 다시 확인합니다.</p>
      <button type="button" className="btn-secondary" onClick={() => window.dispatchEvent(new Event('open-announcements'))}>
        공지사항 다시 보기
      </button>
    </div>
  );
}
