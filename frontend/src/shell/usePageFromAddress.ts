import { useEffect, useRef } from 'react';
import { PAGE_TITLES } from './pages';

// The page id an address's fragment names ("#hwp-converter"), or null when it names none the frame knows.
export function pageIdFromHash(hash: string): string | null {
  let id = hash.startsWith('#') ? hash.slice(1) : hash;
  try {
    id = decodeURIComponent(id);
  } catch {
    return null;
  }
  return Object.prototype.hasOwnProperty.call(PAGE_TITLES, id) ? id : null;
}

// Pages without a sidebar entry open by their id in the address: once when the frame appears and on
// every change of the fragment, through the same navigation a menu click takes.
export function usePageFromAddress(navigate: (pageId: string) => void) {
  const latest = useRef(navigate);
  latest.current = navigate;
  useEffect(() => {
    const follow = () => {
      const id = pageIdFromHash(window.location.hash);
      if (id !== null) latest.current(id);
    };
    follow();
    window.addEventListener('hashchange', follow);
    return () => window.removeEventListener('hashchange', follow);
  }, []);
}
