// The axe-core pass of the end-to-end tests: the WCAG 2.1 A and AA rules over what the page shows.
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';

const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

// Serious and critical findings of the WCAG 2.1 A and AA rules, and every contrast axe could not
// decide, as "what — rule: target" lines.
export async function axeFindings(page, what) {
  if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ content: axeSource });
  // A toast that began to fade while it was measured, or a page that changed under the scan (an answer
  // arriving enables a button, whose fade then runs), is measured again once it stands still.
  for (let attempt = 0; ; attempt++) {
    await settle(page);
    const { found, fading } = await page.evaluate(async () => {
      let changed = false;
      const mark = () => {
        changed = true;
      };
      const watcher = new MutationObserver(mark);
      watcher.observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
      document.addEventListener('transitionstart', mark, true);
      document.addEventListener('animationstart', mark, true);
      let result;
      try {
        // What changed just before the watch began (a button enabled a moment ago) is still fading:
        // the scan begins once nothing that ends is moving, and a change after that is seen.
        for (let round = 0; round < 5; round++) {
          changed = false;
          const moving = document
            .getAnimations()
            .filter((a) => a.playState === 'running' && a.effect?.getComputedTiming().iterations !== Infinity);
          if (moving.length === 0) break;
          await Promise.race([
            Promise.all(moving.map((a) => a.finished.catch(() => {}))),
            new Promise((resolve) => setTimeout(resolve, 2000)),
          ]);
        }
        result = await window.axe.run(document, { elementRef: true, runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'] } });
      } finally {
        if (watcher.takeRecords().length > 0) changed = true;
        watcher.disconnect();
        document.removeEventListener('transitionstart', mark, true);
        document.removeEventListener('animationstart', mark, true);
      }
      // A contrast axe cannot measure because it cannot tell the colours (a see-through ground or
      // text, a gradient or picture behind, something laid over it) is no pass: it counts as a
      // finding too, on what the window shows on top (the top modal while one is open). Not so what
      // has no words to measure (an icon, a single letter, an empty field), a line that a
      // scrolling list's edge or a sticky bar of the card cuts through, what a passing toast
      // covers, or axe's own failure.
      const noColour = new Set(['nonBmp', 'shortTextContent', 'emptyValue', 'outsideViewport', 'elmPartiallyObscured', 'elmPartiallyObscuring']);
      const modals = document.querySelectorAll('[role="dialog"][aria-modal="true"], [role="alertdialog"]');
      const top = modals[modals.length - 1] ?? document.body;
      const passing = [
        ...document.querySelectorAll('[data-sonner-toast]'),
        ...[...top.querySelectorAll('*')].filter((el) => getComputedStyle(el).position === 'sticky'),
      ];
      const meets = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
      const coveredInPassing = (el) => {
        const box = el.getBoundingClientRect();
        return passing.some((over) => !over.contains(el) && meets(box, over.getBoundingClientRect()));
      };
      const shown = (n) => {
        const key = n.any?.[0]?.data?.messageKey;
        return !!key && !noColour.has(key) && top.contains(n.element) && !coveredInPassing(n.element);
      };
      const unsure = result.incomplete
        .filter((v) => v.id === 'color-contrast')
        .map((v) => ({
          ...v,
          id: 'color-contrast (needs review)',
          nodes: v.nodes.filter(shown),
        }));
      const nodes = [...result.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical'), ...unsure].flatMap((v) => v.nodes.map((n) => ({ v, n })));
      const inFade = ({ n }) => {
        const toast = n.element?.closest('[data-sonner-toast]');
        return !!toast && (!toast.isConnected || getComputedStyle(toast).opacity !== '1' || toast.dataset.removed === 'true');
      };
      return {
        found: nodes.map(({ v, n }) => `${v.id}: ${n.target.join(' ')} ${n.failureSummary?.split('\n')[1] ?? n.any?.[0]?.message ?? ''}`),
        fading: nodes.length > 0 && (changed || nodes.some(inFade)),
      };
    });
    if (!fading || attempt === 2) return found.map((line) => `${what} — ${line}`);
  }
}

async function settle(page) {
  // A toast fading in or out is measured in its passing colours: scan once every toast stands still.
  await page
    .waitForFunction(() => [...document.querySelectorAll('[data-sonner-toast]')].every((t) => getComputedStyle(t).opacity === '1'), null, { timeout: 8000 })
    .catch(() => {});
}
