// With every outside address unreachable the program still looks like itself: the icon font and
// Inter come from the program, icons have width in the sidebar (expanded and collapsed), Korean
// words on the mode cards are not split across lines, and the role line names the teacher role.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { loopbackPage, signInAtSchool, startSchoolScene } from './fake_school_server.mjs';

const teacher = { host: '127.0.0.30', id: 'kim@school.test', password: 'pw-offline-1' };
const shots = process.env.KESTROWAN_SCREENSHOTS;

let scene;

before(async () => {
  scene = await startSchoolScene(teacher);
});

after(async () => {
  await scene?.close();
});

async function screenshot(page, name) {
  if (shots) await page.screenshot({ path: `${shots}/${name}.png` });
}

// Every request the page made to a host off this machine.
function watchOutside(page) {
  const outside = [];
  page.on('request', (r) => {
    const host = new URL(r.url()).hostname;
    if (host !== 'localhost' && !host.startsWith('127.') && !r.url().startsWith('data:')) outside.push(r.url());
  });
  return outside;
}

// Width of each icon glyph, by icon class, among the elements the selector finds.
function iconWidths(page, selector) {
  return page.$$eval(selector, (icons) =>
    icons.map((i) => ({
      icon: [...i.classList].find((c) => /^fi-(rr|sr)-/.test(c)),
      font: getComputedStyle(i, '::before').fontFamily,
      width: i.getBoundingClientRect().width,
    })),
  );
}

// Places where the layout broke a line between two letters or digits of one word ("지식/함"),
// shown as the word with a "/" at the break. Breaks at blanks and punctuation are fine.
function splitWords(page, selector) {
  return page.$$eval(selector, (elements) => {
    const split = [];
    const top = (node, at) => {
      const range = document.createRange();
      range.setStart(node, at);
      range.setEnd(node, at + 1);
      return Math.round(range.getBoundingClientRect().top);
    };
    for (const el of elements) {
      const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        for (const m of node.data.matchAll(/[\p{L}\p{N}]+/gu)) {
          for (let i = m.index + 1; i < m.index + m[0].length; i++) {
            if (top(node, i - 1) !== top(node, i)) split.push(`${node.data.slice(m.index, i)}/${node.data.slice(i, m.index + m[0].length)}`);
          }
        }
      }
    }
    return split;
  });
}

test('icons and Inter load from the program itself, and the sidebar shows every icon', async () => {
  const { context, page } = await loopbackPage(scene.browser);
  const outside = watchOutside(page);
  try {
    await page.goto(scene.program.launchUrl, { waitUntil: 'domcontentloaded' });
    await page.getByRole('button', { name: '학교용으로 시작' }).waitFor();
    await page.evaluate(() => document.fonts.ready);
    await screenshot(page, 'mode-choice');

    // The mode cards at the window's width and narrower, where their texts must wrap.
    for (const width of [1280, 900, 720]) {
      await page.setViewportSize({ width, height: 800 });
      assert.deepEqual(await splitWords(page, '.mode-card'), [], `words split at ${width} px`);
    }
    await page.setViewportSize({ width: 1280, height: 800 });

    await signInAtSchool(page, teacher);
    await page.evaluate(() => document.fonts.ready);
    const faces = await page.evaluate(() =>
      [...document.fonts].filter((f) => f.status === 'loaded').map((f) => f.family.replace(/"/g, '')),
    );
    for (const family of ['uicons-regular-rounded', 'uicons-solid-rounded', 'Inter']) {
      assert.ok(faces.includes(family), `${family} loaded (${faces.join(', ')})`);
    }

    // The role the school server sends for a teacher reads as 교사.
    assert.equal(await page.locator('.sidebar-user-role').innerText(), '케스트로완초등학교 · 3학년부 · 교사');

    const expanded = await iconWidths(page, '.sidebar i[class*="fi-"]');
    assert.ok(expanded.length >= 10, `icons found: ${expanded.length}`);
    for (const { icon, width } of expanded) assert.ok(width > 4, `${icon} is ${width} px wide`);
    for (const name of ['fi-rr-angle-double-left', 'fi-rr-settings', 'fi-rr-sign-out-alt', 'fi-sr-star', 'fi-rr-star']) {
      assert.ok(expanded.some((i) => i.icon === name), `${name} shown`);
    }
    await screenshot(page, 'sidebar-expanded');

    await page.getByRole('button', { name: '사이드바 접기' }).click();
    const collapsed = await iconWidths(page, '.sidebar-nav .sidebar-item-icon, .sidebar-toggle-btn i');
    assert.ok(collapsed.length >= 8, `collapsed icons found: ${collapsed.length}`);
    for (const { icon, width } of collapsed) assert.ok(width > 4, `collapsed ${icon} is ${width} px wide`);
    await screenshot(page, 'sidebar-collapsed');

    assert.deepEqual(outside, [], 'no request left this machine');
  } finally {
    await context.close();
  }
});
