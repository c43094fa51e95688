// "보안 및 개인정보": the idle lock's time-out.
import { SettingsSection } from './SettingsSection';
import { LOCK_CHOICES } from './settingsTexts';

export function SecuritySection({ minutes, onChoose }: { minutes: number; onChoose(minutes: number): void }) {
  return (
    <SettingsSection icon="fi fi-rr-shield-check" title="보안 및 개인정보">
      <div className="settings-card ui-panel settings-lock-card">
        <i className="fi fi-rr-lock settings-lock-icon" aria-hidden="true" />
        <div className="settings-lock-body">
          <h3 className="settings-card-title ui-heading" id="settings-lock-title">
            자동 화면 잠금 시간
          </h3>
          <p className="settings-note ui-page-lead">
            일정 시간 동안 마우스나 키보드 입력이 없으면 학생 정보 보호를 위해 화면이 잠깁니다.
          </p>
          <div className="settings-lock-choices ui-row" role="radiogroup" aria-labelledby="settings-lock-title">
            {LOCK_CHOICES.map((c) => (
              <label key={c.minutes} className={`settings-lock-choice${minutes === c.minutes ? ' active' : ''}`}>
                <input
                  type="radio"
                  name="lock-timeout"
                  value={c.minutes}
                  checked={minutes === c.minutes}
                  onChange={() => onChoose(c.minutes)}
                />
                {c.label}
              </label>
            ))}
          </div>
        </div>
      </div>
    </SettingsSection>
  );
}
