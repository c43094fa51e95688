import { useEffect, useRef, useState } from 'react';
import './personalScreens.css';
import './profileFields.css';
import { checkConnection } from './calls';

const kQuietStartMs = 8000;
const kFirstDelayMs = 1000;
const kLongestDelayMs = 16000;

async function serverUp(): Promise<boolean> {
  try {
    return (await checkConnection()) === true;
  } catch {
    return false;
  }
}

function announceOnline() {
  window.dispatchEvent(new Event('server-online'));
}

// Shown in school mode while the school server is unreachable; it keeps probing in the
// background, even after the teacher closes it, until the server answers.
export function ConnectionBanner() {
  const [shown, setShown] = useState(false);
  const dismissed = useRef(false);

  useEffect(() => {
    const mountedAt = Date.now();
    let stopped = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let looping = false;
    let probing = false;
    let delay = kFirstDelayMs;

    const settle = () => {
      clearTimeout(timer);
      timer = undefined;
      looping = false;
      delay = kFirstDelayMs;
      setShown(false);
    };

    const next = (wait: number) => {
      timer = setTimeout(async () => {
        timer = undefined;
        const up = await serverUp();
        if (stopped || !looping) return;
        if (up) {
          settle();
          announceOnline();
          return;
        }
        const waited = delay;
        delay = Math.min(delay * 2, kLongestDelayMs);
        next(waited);
      }, wait);
    };

    const onOffline = async () => {
      if (dismissed.current || looping || probing || Date.now() - mountedAt < kQuietStartMs) return;
      probing = true;
      const up = await serverUp();
      probing = false;
      if (stopped || looping) return;
      if (up) {
        announceOnline();
        return;
      }
      setShown(!dismissed.current);
      looping = true;
      next(delay);
    };
    const onOnline = () => settle();

    const offline = () => void onOffline();
    window.addEventListener('server-offline', offline);
    window.addEventListener('server-online', onOnline);
    return () => {
      stopped = true;
      clearTimeout(timer);
      window.removeEventListener('server-offline', offline);
      window.removeEventListener('server-online', onOnline);
    };
  }, []);

  if (!shown) return null;
  return (
    <div className="conn-banner" role="alert">
      <div>
        <p>서버 연결 실패. 백그라운드에서 자동 재시도 중입니다.</p>
        <small>서버가 연결되지 않아도 로그인이 가능합니다.</small>
      </div>
      <button
        type="button"
        title="닫기 (백그라운드에서 재시도 계속)"
        aria-label="닫기 (백그라운드에서 재시도 계속)"
        onClick={() => {
          dismissed.current = true;
          setShown(false);
        }}
      >
        ✕
      </button>
    </div>
  );
}
