// What makes an overlay modal for the whole window: everything else on the page becomes inert (no
// focus, no clicks, hidden from assistive technology), including parts added while it is open
// such as a toast, and Tab cycles inside the overlay. Layers stack: a newer one (a dialog the
// program opens over a busy layer) is the live one, and the older ones turn inert beneath it.
import { useEffect, useRef, type KeyboardEvent, type RefObject } from 'react';
import { bodyChildOf, focusInto, kLayerMark, openLayers, returnFocus } from './focusReturn';

const kFocusable = 'input:not([disabled]), button:not([disabled]), select:not([disabled]), textarea:not([disabled]), a[href], [tabindex]:not([tabindex="-1"])';
// Marks what a layer made inert, so what was inert for another reason stays so.
const kMadeInert = 'data-layer-inert';

function focusables(root: HTMLElement): HTMLElement[] {
  return Array.from(root.querySelectorAll<HTMLElement>(kFocusable));
}

// Only the top layer is live: every other child of the body is inert while any layer is open.
function settleLayers(): void {
  const layers = openLayers();
  const top = layers.length > 0 ? bodyChildOf(layers[layers.length - 1]) : null;
  for (const child of Array.from(document.body.children)) {
    if (!top || child === top) {
      if (child.hasAttribute(kMadeInert)) {
        child.removeAttribute('inert');
        child.removeAttribute(kMadeInert);
      }
    } else if (!child.hasAttribute('inert')) {
      child.setAttribute('inert', '');
      child.setAttribute(kMadeInert, '');
    }
  }
}

// Makes every other child of the document body inert while the layer is mounted and on top, and
// gives the focus back to where it was when the layer goes, or to a newer layer still open.
// A layer the program opened by itself gives the focus to the page's heading.
export function useModalLayer(layer: RefObject<HTMLElement | null>, openedByItself = false) {
  // Taken while rendering, before the layer's own field takes the focus.
  const opener = useRef<Element | null | undefined>(undefined);
  if (opener.current === undefined) opener.current = openedByItself ? null : document.activeElement;

  useEffect(() => {
    const own = layer.current;
    // Opened while the focus was nowhere (a layer before this one held it): what has it now.
    const active = document.activeElement;
    if ((opener.current === document.body || opener.current?.isConnected === false) && active && active !== document.body && !own?.contains(active)) {
      opener.current = active;
    }
    own?.setAttribute(kLayerMark, '');
    settleLayers();
    const watcher = new MutationObserver(settleLayers);
    watcher.observe(document.body, { childList: true });
    if (own && !own.contains(document.activeElement)) focusInto(own);
    return () => {
      watcher.disconnect();
      own?.removeAttribute(kLayerMark);
      settleLayers();
      returnFocus(opener.current, own);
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
