// Setting the local model server up: install, start and stop it, install and delete models, and
// the automatic set-up that does all of it for the default model.
import { useCallback, useEffect, useState } from 'react';
import { toast } from 'sonner';
import { checkOllama, deleteLocalModel, getLocalModelsDetail, installOllama, pullModel, startOllama, stopOllama } from './calls';
import {
  familyInstalled,
  kDefaultModel,
  kRecommendedModels,
  modelSizeText,
  type LocalModelInfo,
  type OllamaStatus,
  type PullModelResult,
} from './localAiTexts';
import './localAi.css';

type Tab = 'installed' | 'recommended';

// One action: its info toast, the call with its flag set, and the exception's message on a throw
// (then kThrew). The flag is cleared in every case.
const kThrew = Symbol('threw');

async function step<T = OllamaStatus>(
  setFlag: (on: boolean) => void,
  info: string,
  run: () => Promise<T>,
  exception: string,
): Promise<T | typeof kThrew> {
  setFlag(true);
  toast.info(info);
  try {
    return await run();
  } catch {
    toast.error(exception);
    return kThrew;
  } finally {
    setFlag(false);
  }
}

export function LocalAICard() {
  const [status, setStatus] = useState<OllamaStatus | null>(null);
  const [models, setModels] = useState<LocalModelInfo[]>([]);
  const [checking, setChecking] = useState(true);
  const [installing, setInstalling] = useState(false);
  const [starting, setStarting] = useState(false);
  const [stopping, setStopping] = useState(false);
  const [pulling, setPulling] = useState<string | null>(null);
  const [tab, setTab] = useState<Tab>('installed');

  const loadModels = useCallback(async (): Promise<LocalModelInfo[] | null> => {
    try {
      const list: LocalModelInfo[] = await getLocalModelsDetail();
      const next = Array.isArray(list) ? list : [];
      setModels(next);
      return next;
    } catch {
      return null;
    }
  }, []);

  const check = useCallback(async () => {
    setChecking(true);
    try {
      const s: OllamaStatus = await checkOllama();
      setStatus(s);
      if (s?.running) await loadModels();
    } catch {
      setStatus({ installed: false, running: false });
    } finally {
      setChecking(false);
    }
  }, [loadModels]);

  useEffect(() => {
    void check();
  }, [check]);

  const install = async () => {
    const r = await step(setInstalling, 'Ollama 설치 중... 잠시 기다려주세요.', installOllama, 'Ollama 설치 중 오류가 발생했습니다.');
    if (r === kThrew) return;
    if (r?.installed) {
      setStatus(r);
      toast.success('Ollama가 설치되었습니다!');
    } else {
      toast.error(r?.error || 'Ollama 설치에 실패했습니다.');
    }
  };

  const start = async () => {
    const r = await step(setStarting, 'Ollama 시작 중...', startOllama, 'Ollama 시작 중 오류가 발생했습니다.');
    if (r === kThrew) return;
    setStatus(r);
    if (r?.running) {
      toast.success('Ollama가 시작되었습니다!');
      await loadModels();
    } else {
      toast.error(r?.error || 'Ollama 시작에 실패했습니다.');
    }
  };

  const stop = async () => {
    const r = await step(setStopping, 'Ollama 중지 중...', stopOllama, 'Ollama 중지 중 오류가 발생했습니다.');
    if (r === kThrew) return;
    setStatus(r);
    if (!r?.running) {
      toast.success('Ollama가 중지되었습니다.');
      setModels([]);
    } else {
      toast.error(r?.error || 'Ollama 중지에 실패했습니다.');
    }
  };

  const pull = async (name: string) => {
    const r = await step<PullModelResult>(
      (on) => setPulling(on ? name : null),
      `${name} 모델 다운로드 중... 용량에 따라 수 분이 소요될 수 있습니다.`,
      () => pullModel(name),
      '모델 다운로드 중 오류가 발생했습니다.',
    );
    if (r === kThrew) return;
    if (r?.success) {
      toast.success(`${name} 모델이 설치되었습니다!`);
      await loadModels();
    } else {
      toast.error(r?.error || '모델 다운로드에 실패했습니다.');
    }
  };

  const remove = async (name: string) => {
    try {
      if (await deleteLocalModel(name)) {
        toast.success(`${name} 모델이 삭제되었습니다.`);
        await loadModels();
      } else {
        toast.error('모델 삭제에 실패했습니다.');
      }
    } catch {
      toast.error('오류가 발생했습니다.');
    }
  };

  // Works from the status as it was when the button was pressed.
  const autoSetup = async () => {
    const at = status ?? { installed: false, running: false };
    if (!at.installed) {
      const r = await step(setInstalling, '1단계: Ollama 설치 중...', installOllama, 'Ollama 설치 중 오류');
      if (r === kThrew) return;
      if (!r?.installed) {
        toast.error(r?.error || 'Ollama 설치 실패');
        return;
      }
      setStatus(r);
      toast.success('Ollama 설치 완료!');
    }
    let current = models;
    if (!at.running) {
      const r = await step(setStarting, '2단계: Ollama 시작 중...', startOllama, 'Ollama 시작 중 오류');
      if (r === kThrew) return;
      setStatus(r);
      if (!r?.running) {
        toast.error(r?.error || 'Ollama 시작 실패');
        return;
      }
      toast.success('Ollama 시작 완료!');
      current = (await loadModels()) ?? current;
    }
    if (familyInstalled(kDefaultModel, current)) {
      toast.info('Qwen2.5 1.5B 모델이 이미 설치되어 있습니다.');
    } else {
      await pull(kDefaultModel);
    }
    await check();
  };

  if (checking && !status) return <div className="settings-card ui-panel ui-stack local-ai-card">상태 확인 중...</div>;

  const installed = !!status?.installed;
  const running = !!status?.running;
  const ready = installed && running && models.length > 0;
  const busy = installing || starting || pulling !== null;
  const autoLabel = installing
    ? 'Ollama 설치 중...'
    : starting
      ? 'Ollama 시작 중...'
      : pulling
        ? `${pulling} 다운로드 중...`
        : '자동 설정 (Ollama 설치 + Qwen2.5 모델 다운로드)';

  return (
    <div className="settings-card ui-panel ui-stack local-ai-card">
      {checking && <div className="ui-muted local-ai-muted">상태 확인 중...</div>}
      <div className="local-ai-tiles">
        <div className="ui-card local-ai-tile">
          <div className="ui-muted local-ai-muted">Ollama</div>
          <div className="local-ai-strong">{installed ? '설치됨' : '미설치'}</div>
        </div>
        <div className="ui-card local-ai-tile">
          <div className="ui-muted local-ai-muted">서버 상태</div>
          <div className="local-ai-strong">{running ? '실행 중' : '중지됨'}</div>
          {installed &&
            (running ? (
              <button type="button" className="btn-secondary btn-small settings-small-button" disabled={stopping} onClick={() => void stop()}>
                {stopping ? '중지 중...' : '■ 중지'}
              </button>
            ) : (
              <button type="button" className="btn-secondary btn-small settings-small-button" disabled={starting} onClick={() => void start()}>
                {starting ? '시작 중...' : '▶ 시작'}
              </button>
            ))}
        </div>
        <div className="ui-card local-ai-tile">
          <div className="ui-muted local-ai-muted">AI 모델</div>
          <div className="local-ai-strong">{models.length > 0 ? `${models.length}개 설치됨` : '미설치'}</div>
        </div>
      </div>

      {!ready && (
        <button type="button" className="btn-primary local-ai-auto" disabled={busy} onClick={() => void autoSetup()}>
          {autoLabel}
        </button>
      )}

      <div className="ui-row local-ai-actions">
        {!installed && (
          <button type="button" className="btn-secondary" disabled={installing} onClick={() => void install()}>
            {installing ? '설치 중...' : 'Ollama 설치'}
          </button>
        )}
        {installed && !running && (
          <button type="button" className="btn-secondary" disabled={starting} onClick={() => void start()}>
            {starting ? '시작 중...' : 'Ollama 시작'}
          </button>
        )}
        {running && (
          <button type="button" className="btn-secondary" disabled={stopping} onClick={() => void stop()}>
            {stopping ? '중지 중...' : 'Ollama 중지'}
          </button>
        )}
        <button type="button" className="btn-secondary" aria-label="Ollama 상태 새로고침" onClick={() => void check()}>
          <i className="fi fi-rr-refresh" aria-hidden="true" /> 새로고침
        </button>
      </div>

      {running && (
        <div className="local-ai-models">
          <div className="ui-tabs local-ai-tabs" role="tablist">
            <button type="button" role="tab" aria-selected={tab === 'installed'} onClick={() => setTab('installed')}>
              설치된 모델 ({models.length})
            </button>
            <button type="button" role="tab" aria-selected={tab === 'recommended'} onClick={() => setTab('recommended')}>
              추천 모델 (Korean LLM)
            </button>
          </div>
          {tab === 'installed' ? (
            models.length === 0 ? (
              <p className="ui-muted local-ai-muted">설치된 모델이 없습니다. 추천 모델 탭에서 모델을 설치해주세요.</p>
            ) : (
              <ul className="local-ai-list">
                {models.map((m) => {
                  const primary = (m.name ?? '').startsWith('qwen2.5');
                  return (
                    <li key={m.name} className="ui-card ui-row local-ai-row">
                      <i className={`fi fi-rr-cube${primary ? ' local-ai-primary' : ''}`} aria-hidden="true" />
                      <span className="local-ai-strong">{m.name}</span>
                      {primary && <span className="ui-badge is-muted local-ai-badge">기본 모델</span>}
                      <span className="ui-muted local-ai-muted">{modelSizeText(m.size)}</span>
                      <button
                        type="button"
                        className="btn-secondary btn-small settings-small-button is-danger local-ai-end"
                        title="모델 삭제"
                        aria-label="모델 삭제"
                        onClick={() => void remove(m.name)}
                      >
                        <i className="fi fi-rr-trash" aria-hidden="true" />
                      </button>
                    </li>
                  );
                })}
              </ul>
            )
          ) : (
            <ul className="local-ai-list">
              {kRecommendedModels.map((r) => (
                <li key={r.name} className="ui-card ui-row local-ai-row">
                  <div className="local-ai-grow">
                    <div className="local-ai-strong">{r.name}</div>
                    <div className="ui-muted local-ai-muted">{r.description}</div>
                  </div>
                  <span className="ui-muted local-ai-muted">{r.size}</span>
                  {familyInstalled(r.name, models) ? (
                    <span className="ui-badge is-muted local-ai-badge">설치됨</span>
                  ) : (
                    <button
                      type="button"
                      className="btn-secondary btn-small settings-small-button local-ai-end"
                      disabled={pulling !== null}
                      onClick={() => void pull(r.name)}
                    >
                      {pulling === r.name ? '다운로드 중...' : '설치'}
                    </button>
                  )}
                </li>
              ))}
            </ul>
          )}
        </div>
      )}

      {ready && (
        <div className="ui-card local-ai-ready">
          <div className="local-ai-strong">로컬 AI 준비 완료</div>
          <div className="ui-muted local-ai-muted">AI 문서 생성, 문서 자동완성 등 AI 기능을 사용할 수 있습니다.</div>
        </div>
      )}
    </div>
  );
}
