import { useState, type CSSProperties } from 'react';
import { toast } from 'sonner';
import type { AppMode } from '../ui/user';
import { setAppMode } from './calls';

export type SignInIntent = 'signup' | 'login';

export interface ModeChoiceScreenProps {
  onChosen(mode: AppMode, intent?: SignInIntent): void;
}

interface CardButton {
  label: string;
  intent?: SignInIntent;
  primary: boolean;
}

interface ModeCard {
  mode: AppMode;
  title: string;
  icon: string;
  badge?: string;
  accent: string;
  description: string;
  bullets: string[];
  buttons: CardButton[];
}

const kCards: ModeCard[] = [
  {
    mode: 'personal',
    title: '개인용',
    icon: 'fi fi-rr-user',
    badge: '추천',
    accent: 'var(--color-indigo)',
    description:
      '서버 연결 없이 혼자서 사용합니다. 로컬 LLM과 문서 도구·지식함·할일·AI 작성 같은 1인 기능을 모두 쓸 수 있습니다.',
    bullets: ['학교 서버 / 인터넷 불필요', '데이터는 PC 안에만 저장 (암호화)'],
    buttons: [
      { label: '회원 가입', intent: 'signup', primary: true },
      { label: '로그인', intent: 'login', primary: false },
    ],
  },
  {
    mode: 'school',
    title: '학교용',
    icon: 'fi fi-rr-school',
    accent: 'var(--color-sky)',
    description:
      '학교에서 운영 중인 kestrowan 서버에 접속해서 사용합니다. 출결·학급관리 등 학교 단위 기능을 함께 씁니다.',
    bullets: ['학교 서버 IP 주소가 필요합니다', '교직원 계정으로 로그인 / 회원가입'],
    buttons: [{ label: '학교용으로 시작', primary: true }],
  },
];

interface Busy {
  mode: AppMode;
  label: string;
}

export function ModeChoiceScreen({ onChosen }: ModeChoiceScreenProps) {
  const [busy, setBusy] = useState<Busy | null>(null);

  const choose = async (mode: AppMode, button: CardButton) => {
    if (busy) return;
    setBusy({ mode, label: button.label });
    try {
      await setAppMode(mode);
      try {
        localStorage.setItem('appMode', mode);
      } catch {
        // the settings table keeps the mode
      }
    } catch (err) {
      const text = typeof err === 'string' ? err : err instanceof Error ? err.message : '';
      toast.error(text || '모드 저장 중 오류가 발생했습니다.');
      setBusy(null);
      return;
    }
    onChosen(mode, button.intent);
  };

  return (
    <div className="login-container">
      <div className="login-bg-glow blue" />
      <div className="login-bg-glow purple" />
      <div className="mode-choice">
        <div className="mode-choice-head">
          <img src="/logo.svg" width={64} height={64} alt="kestrowan" className="mode-choice-logo" />
          <h1 className="mode-choice-title">kestrowan</h1>
          <p className="mode-choice-lead">어떻게 사용하실지 선택해 주세요. 언제든 설정에서 변경할 수 있습니다.</p>
        </div>
        <div className="mode-cards">
          {kCards.map((card) => {
            const cardBusy = busy?.mode === card.mode;
            const disabled = busy !== null && !cardBusy;
            return (
              <section
                key={card.mode}
                className={`mode-card ui-card${cardBusy ? ' busy' : ''}${disabled ? ' disabled' : ''}`}
                style={{ '--mode-accent': card.accent } as CSSProperties}
                aria-label={card.title}
                aria-busy={cardBusy || undefined}
                aria-disabled={disabled || undefined}
              >
                <div className="mode-card-head">
                  <span className="mode-card-icon">
                    <i className={card.icon} aria-hidden="true" />
                  </span>
                  <h2 className="mode-card-title">{card.title}</h2>
                  {card.badge && <span className="mode-card-badge ui-badge">{card.badge}</span>}
                </div>
                <p className="mode-card-description">{card.description}</p>
                <ul className="mode-card-bullets">
                  {card.bullets.map((b) => (
                    <li key={b}>
                      <span className="mode-card-check" aria-hidden="true">
                        ✓
                      </span>
                      {b}
                    </li>
                  ))}
                </ul>
                <div className="mode-card-buttons">
                  {card.buttons.map((button) => {
                    const spinning = cardBusy && busy?.label === button.label;
                    return (
                      <button
                        key={button.label}
                        type="button"
                        className={button.primary ? 'btn-primary mode-card-btn' : 'btn-secondary mode-card-btn'}
                        disabled={busy !== null}
                        onClick={() => void choose(card.mode, button)}
                      >
                        {spinning ? (
                          <>
                            <span className="spinner" aria-hidden="true" />
                            준비 중...
                          </>
                        ) : (
                          button.label
                        )}
                      </button>
                    );
                  })}
                </div>
              </section>
            );
          })}
        </div>
        <p className="mode-choice-foot">
          모드 변경은 [설정 &gt; 사용 모드] 에서 언제든 다시 선택할 수 있습니다.
          <br />
          모드를 바꿔도 PC 안의 데이터는 그대로 보관되며, 같은 모드로 돌아오면 다시 보입니다.
        </p>
      </div>
    </div>
  );
}
