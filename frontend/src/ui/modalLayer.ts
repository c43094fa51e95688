// What makes an overlay modal for the whole window: everything else on the page becomes inert (no
// focus, no clicks, hidden from assistive technology), including parts added while it is open
// such as a toast or a dialog, and Tab cycles inside the overlay.
import { useEffect, useRef, type KeyboardEvent, type RefObject } from 'react';
import { returnFocus } from './focusReturn';

const kFocusable = 'input:not([disabled]), button:not([disabled]), select:not([disabled]), textarea:not([disabled]), a[href], [tabindex]:not([tabindex="-1"])';

function focusables(root: HTMLElement): HTMLElement[] {
  return Array.from(root.querySelectorAll<HTMLElement>(kFocusable));
}

// Makes every other child of the document body inert while the layer is mounted, and gives the
// focus back to where it was when the layer goes.
export function useModalLayer(layer: RefObject<HTMLElement | null>) {
  // Taken while rendering, before the layer's own field takes the focus.
  const opener = useRef<Element | null>(null);
  if (opener.current === null) opener.current = document.activeElement;

  useEffect(() => {
    const own = layer.current;
    // Opened while the focus was nowhere (a layer before this one held it): what has it now.
    const active = document.activeElement;
    if ((opener.current === document.body || opener.current?.isConnected === false) && active && active !== document.body && !own?.contains(active)) {
      opener.current = active;
    }
    const made = new Set<Element>();
    const silence = (node: Node) => {
      if (!(node instanceof Element) || node === own || node.hasAttribute('inert')) return;
      node.setAttribute('inert', '');
      made.add(node);
    };
    Array.from(document.body.children).forEach(silence);
    const watcher = new MutationObserver((changes) => {
      for (const change of changes) change.addedNodes.forEach(silence);
    });
    watcher.observe(document.body, { childList: true });
    if (own && !own.contains(document.activeElement)) focusables(own)[0]?.focus();
    return () => {
      watcher.disconnect();
      for (const node of made) node.removeAttribute('inert');
      returnFocus(opener.current);
    };
  }, [layer]);
}

// Keeps Tab and Shift+Tab inside the layer.
export function trapTab(e: KeyboardEvent<HTMLElement>) {
  if (e.key !== 'Tab') return;
  const items = focusables(e.currentTarget);
  if (items.length === 0) {
    e.preventDefault();
    return;
  }
  const first = items[0];
  const last = items[items.length - 1];
  const active = document.activeElement;
  const inside = active instanceof HTMLElement && e.currentTarget.contains(active);
  if (e.shiftKey && (!inside || active === first)) {
    e.preventDefault();
    last.focus();
  } else if (!e.shiftKey && (!inside || active === last)) {
    e.preventDefault();
    first.focus();
  }
}
