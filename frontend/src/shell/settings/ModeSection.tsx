// "사용 모드": the two mode cards, and under them the roster backups the program kept.
import type { CSSProperties } from 'react';
import type { AppMode } from '../../ui/user';
import { AdoptionWizardEntry } from './HostedSections';
import { BackupCard } from './BackupCard';
import { SettingsSection } from './SettingsSection';
import type { BackupBatch } from './settingsTexts';

interface ModeCardInfo {
  mode: AppMode;
  title: string;
  icon: string;
  accent: string;
  description: string;
}

const kCards: readonly ModeCardInfo[] = [
  {
    mode: 'personal',
    title: '개인용 모드',
    icon: 'fi fi-rr-user',
    accent: 'var(--color-indigo)',
    description: '학교 서버 없이 PC 안에서만 동작.',
  },
  {
    mode: 'school',
    title: '학교용 모드',
    icon: 'fi fi-rr-school',
    accent: 'var(--color-sky)',
    description: '학교 kestrowan 서버에 접속해 출결·학급관리 등 학교 단위 기능 사용.',
  },
];

export interface ModeSectionProps {
  current: AppMode;
  switching: AppMode | null;
  onChoose(mode: AppMode): void;
  batches: BackupBatch[];
  handling: ReadonlySet<string>;
  onReloadBackups(): void;
  // The adoption wizard's finish: the switch to school mode.
  onAdopted?(): void;
  onRestore(batch: BackupBatch): void;
  onDelete(batch: BackupBatch): void;
}

function ModeCard({ info, active, switching, onChoose }: {
  info: ModeCardInfo;
  active: boolean;
  switching: AppMode | null;
  onChoose(mode: AppMode): void;
}) {
  const busy = switching === info.mode;
  const style = { '--mode-accent': info.accent } as CSSProperties;
  let footer;
  if (active) footer = '✓ 사용 중';
  else if (busy) {
    footer = (
      <>
        <span className="spinner dark small" aria-hidden="true" /> 전환 중...
      </>
    );
  } else {
    footer = (
      <>
        이 모드로 전환 <i className="fi fi-rr-arrow-right" aria-hidden="true" />
      </>
    );
  }
  return (
    <button
      type="button"
      className={`settings-mode-card ui-card${active ? ' active' : ''}${switching && !active ? ' waiting' : ''}`}
      style={style}
      disabled={active || switching !== null}
      aria-pressed={active}
      onClick={() => onChoose(info.mode)}
    >
      {active && <span className="settings-mode-pill ui-badge">현재 사용 중</span>}
      <i className={`${info.icon} settings-mode-icon`} aria-hidden="true" />
      <span className="settings-mode-title">{info.title}</span>
      <span className="settings-mode-description">{info.description}</span>
      <span className="settings-mode-footer">{footer}</span>
    </button>
  );
}

export function ModeSection(props: ModeSectionProps) {
  return (
    <SettingsSection icon="fi fi-rr-toggle-on" title="사용 모드">
      <p className="settings-lead ui-page-lead">현재 사용 중인 모드는 강조되어 있습니다. 다른 모드 카드를 누르면 즉시 전환됩니다.</p>
      <div className="settings-mode-cards">
        {kCards.map((info) => (
          <ModeCard
            key={info.mode}
            info={info}
            active={props.current === info.mode}
            switching={props.switching}
            onChoose={props.onChoose}
          />
        ))}
      </div>
      {props.current === 'personal' && <AdoptionWizardEntry onFinish={props.onAdopted} />}
      {props.batches.length > 0 && (
        <BackupCard
          batches={props.batches}
          handling={props.handling}
          onReload={props.onReloadBackups}
          onRestore={props.onRestore}
          onDelete={props.onDelete}
        />
      )}
    </SettingsSection>
  );
}
