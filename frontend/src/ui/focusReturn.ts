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

// Marks the element of a layer over the whole window (a child of the body), and a modal card of
// the page, once each has taken the focus: one opening in the same render as another closes is
// not yet open, and takes the focus over from what the closing one gave it back to.
export const kLayerMark = 'data-modal-layer';
export const kCardMark = 'data-modal-open';

const kControls = 'input:not([disabled]), button:not([disabled]), select:not([disabled]), textarea:not([disabled]), a[href], [tabindex]:not([tabindex="-1"])';

// The open layers over the window, oldest first: each is added to the end of the body when it
// opens.
export function openLayers(): HTMLElement[] {
  return [...document.querySelectorAll<HTMLElement>(`[${kLayerMark}]`)];
}

// The child of the body that holds the element.
export function bodyChildOf(el: Element): Element | null {
  let at: Element | null = el;
  while (at && at.parentElement !== document.body) at = at.parentElement;
  return at;
}

// The modal that is open on top: the newest layer over the window, else the last modal card of
// the page. `leaving` is one that is closing and no longer counts.
export function newestModal(leaving?: Element | null): HTMLElement | null {
  const open = (els: Iterable<HTMLElement>) => [...els].filter((el) => el.isConnected && !leaving?.contains(el));
  const layers = open(openLayers());
  if (layers.length > 0) return layers[layers.length - 1];
  const cards = open(document.querySelectorAll<HTMLElement>(`[aria-modal="true"][${kCardMark}]`));
  return cards[cards.length - 1] ?? null;
}

// Focuses where a modal starts: its field marked to start on, else its first control, else the
// modal itself when it can hold the focus.
export function focusInto(modal: HTMLElement): void {
  const start = modal.querySelector<HTMLElement>('[autofocus], [data-autofocus]') ?? modal.querySelector<HTMLElement>(kControls);
  if (start) start.focus();
  else (modal.hasAttribute('tabindex') ? modal : modal.querySelector<HTMLElement>('[tabindex]'))?.focus();
}

// A closing modal gives the focus back to `to`, unless another modal stays open over it: the focus
// then goes to that one, never behind it.
export function returnFocus(to: Element | null | undefined, leaving?: Element | null): void {
  const modal = newestModal(leaving);
  if (modal && !(to instanceof Node && modal.contains(to))) {
    if (!modal.contains(document.activeElement)) focusInto(modal);
    return;
  }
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
