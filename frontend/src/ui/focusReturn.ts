import { useCallback, useEffect, useRef, type RefObject } from 'react';

// Where the focus goes when an overlay or a step of a task goes away: back to what had it, or, when
// that is gone (or the overlay opened by itself), to the page's main heading, so the next Tab
// continues on the page rather than at the start of the window.

export function pageHeading(): HTMLElement | null {
  return document.querySelector<HTMLElement>('main h1, main h2');
}

export function focusPageHeading(): void {
  const heading = pageHeading();
  if (!heading) return;
  if (!heading.hasAttribute('tabindex')) heading.setAttribute('tabindex', '-1');
  heading.focus();
}

export function returnFocus(to: Element | null | undefined): void {
  if (to instanceof HTMLElement && to.isConnected && to !== document.body) to.focus();
  else focusPageHeading();
}

// Moves the focus to the next step of a task once the render that shows it is done: the control
// that had it may be gone or disabled by then. A step that was removed meanwhile gives way to the
// page's heading.
export function useFocusNext(): (next: RefObject<HTMLElement | null>) => void {
  const pending = useRef<RefObject<HTMLElement | null> | null>(null);
  useEffect(() => {
    const target = pending.current?.current;
    if (!target) return;
    pending.current = null;
    returnFocus(target);
  });
  return useCallback((next: RefObject<HTMLElement | null>) => {
    pending.current = next;
  }, []);
}
