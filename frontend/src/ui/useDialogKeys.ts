import { useEffect, useRef, type RefObject } from 'react';
import { kCardMark, returnFocus } from './focusReturn';

const kControls = 'button, input, select, textarea, [tabindex]';

// The card's focusable controls in document order (one plain selector: jsdom lists the matches of
// a list of :not() selectors selector by selector).
function focusable(card: HTMLElement): HTMLElement[] {
  return [...card.querySelectorAll<HTMLElement>(kControls)].filter(
    (el) => !(el as HTMLButtonElement).disabled && el.getAttribute('tabindex') !== '-1',
  );
}

// True when another modal card opened over this one; only the top card answers the keys.
function coveredByAnother(card: HTMLElement): boolean {
  const modals = document.querySelectorAll('[aria-modal="true"]');
  const top = modals[modals.length - 1];
  return !!top && top !== card && !top.contains(card);
}

// Keyboard for a modal card: Escape closes it, Tab stays inside it, and focus goes back to what
// had it before the card opened (the page's heading when the program opened the card by itself).
export function useDialogKeys(card: RefObject<HTMLElement | null>, onClose: () => void, openedByItself = false) {
  const latest = useRef(onClose);
  latest.current = onClose;
  // Taken while the card first renders: a field with autoFocus has the focus before any effect runs.
  const opener = useRef<HTMLElement | null | undefined>(undefined);
  if (opener.current === undefined) opener.current = openedByItself ? null : (document.activeElement as HTMLElement | null);

  useEffect(() => {
    const node = card.current;
    // An opener inside a card that closed as this one opened is gone; the control that card gave
    // the focus back to stands for it.
    // Likewise a card that opened while the focus was nowhere (a busy layer over the window held
    // it) goes back to where the focus stands once it shows.
    const active = document.activeElement;
    const lost = opener.current?.isConnected === false || opener.current === document.body;
    const gone = lost && active instanceof HTMLElement && active !== document.body;
    const before = gone && !node?.contains(active) ? active : opener.current;
    // A card without a field of its own to start on starts on its first control, never behind itself.
    if (node && !node.contains(document.activeElement)) {
      (node.querySelector<HTMLElement>('[autofocus], [data-autofocus]') ?? focusable(node)[0])?.focus();
    }
    node?.setAttribute(kCardMark, '');
    const onKey = (e: KeyboardEvent) => {
      if (card.current && coveredByAnother(card.current)) return;
      if (e.key === 'Escape') {
        e.preventDefault();
        latest.current();
        return;
      }
      if (e.key !== 'Tab' || !card.current) return;
      const items = focusable(card.current);
      if (items.length === 0) return;
      const first = items[0];
      const last = items[items.length - 1];
      const active = document.activeElement;
      if (e.shiftKey && (active === first || !card.current.contains(active))) {
        e.preventDefault();
        last.focus();
      } else if (!e.shiftKey && (active === last || !card.current.contains(active))) {
        e.preventDefault();
        first.focus();
      }
    };
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('keydown', onKey);
      node?.removeAttribute(kCardMark);
      returnFocus(before, node);
    };
  }, [card]);
}
