import { useEffect, type RefObject } from 'react';

const kFocusable = 'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]';

// A box that scrolls but holds only text cannot be scrolled by keyboard: while that is so, it takes
// a tab stop of its own (named `label`), and gives it up once it fits or holds a control. `axis`
// is the way it scrolls: down (a page body) or sideways (a wide table).
export function useScrollStop(box: RefObject<HTMLElement | null>, label: string, axis: 'y' | 'x' = 'y') {
  useEffect(() => {
    const node = box.current;
    if (!node || typeof ResizeObserver === 'undefined') return;
    const update = () => {
      const overflows = axis === 'y' ? node.scrollHeight > node.clientHeight : node.scrollWidth > node.clientWidth;
      const needed = overflows && node.querySelector(kFocusable) === null;
      if (needed && node.tabIndex !== 0) {
        node.tabIndex = 0;
        node.setAttribute('role', 'region');
        node.setAttribute('aria-label', label);
      } else if (!needed && node.hasAttribute('tabindex')) {
        node.removeAttribute('tabindex');
        node.removeAttribute('role');
        node.removeAttribute('aria-label');
      }
    };
    update();
    const sizes = new ResizeObserver(update);
    sizes.observe(node);
    const changes = new MutationObserver(update);
    changes.observe(node, { childList: true, subtree: true });
    return () => {
      sizes.disconnect();
      changes.disconnect();
    };
  }, [box, label, axis]);
}
