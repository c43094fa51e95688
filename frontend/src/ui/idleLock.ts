// The idle lock's time-out and timer.
import { useEffect, useRef } from 'react';

export const kDefaultLockMinutes = 20;
// The back end accepts at most a day; a browser timer set beyond about 24.8 days fires at once,
// so whatever arrives is held to that day here too.
export const kMaxLockMinutes = 1440;

// A usable time-out in whole minutes, or null for a value that is none.
export function lockMinutesFrom(value: unknown): number | null {
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() ? Number(value) : NaN;
  if (!Number.isFinite(n)) return null;
  const whole = Math.trunc(n);
  if (whole <= 0) return null;
  return Math.min(whole, kMaxLockMinutes);
}

const kActivityEvents = ['mousemove', 'mousedown', 'keydown', 'wheel', 'touchstart'] as const;

// Calls onIdle once the window has seen no input for the given minutes. Every input restarts the
// time, and so does a change of the minutes; the timer keeps running (and restarting) after it fired.
export function useIdleTimer(minutes: number, onIdle: () => void) {
  const latest = useRef(onIdle);
  latest.current = onIdle;

  useEffect(() => {
    const ms = Math.min(Math.max(minutes, 1), kMaxLockMinutes) * 60_000;
    let timer = window.setTimeout(() => latest.current(), ms);
    const restart = () => {
      window.clearTimeout(timer);
      timer = window.setTimeout(() => latest.current(), ms);
    };
    const options: AddEventListenerOptions = { passive: true };
    // Scrolling happens inside the page's own scroll areas; it reaches the window only while capturing.
    const scrollOptions: AddEventListenerOptions = { passive: true, capture: true };
    for (const name of kActivityEvents) window.addEventListener(name, restart, options);
    window.addEventListener('scroll', restart, scrollOptions);
    return () => {
      window.clearTimeout(timer);
      for (const name of kActivityEvents) window.removeEventListener(name, restart, options);
      window.removeEventListener('scroll', restart, scrollOptions);
    };
  }, [minutes]);
}
