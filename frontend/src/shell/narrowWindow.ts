import { useEffect } from 'react';

// Below this width (a small window, or 200 % zoom) the sidebar gives its room to the page.
const kNarrowWindow = '(max-width: 1023.98px)';

export function windowIsNarrow(): boolean {
  return typeof window.matchMedia === 'function' && window.matchMedia(kNarrowWindow).matches;
}

// Calls back when the window crosses the narrow width, either way; the teacher's own toggle holds
// until the next crossing.
export function useNarrowWindow(onChange: (narrow: boolean) => void): void {
  useEffect(() => {
    if (typeof window.matchMedia !== 'function') return;
    const query = window.matchMedia(kNarrowWindow);
    const listener = (e: MediaQueryListEvent) => onChange(e.matches);
    query.addEventListener('change', listener);
    return () => query.removeEventListener('change', listener);
  }, [onChange]);
}
