// The idle lock lies over the whole window: under it Tab and Enter reach nothing behind the card,
// a click beside the card opens nothing, assistive technology reads only the card, and a toast
// that arrives while locked stays under the lock.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { callFromPage } from './harness.mjs';
import { loopbackPage, signInAtSchool, startSchoolScene } from './fake_school_server.mjs';

const teacher = { host: '127.0.0.31', id: 'lee@school.test', password: 'pw-lock-1' };
const shots = process.env.KESTROWAN_SCREENSHOTS;

let scene;

before(async () => {
  scene = await startSchoolScene(teacher);
});

after(async () => {
  await scene?.close();
});

// The page's event stream, served by the test: the back end has no event here that shows a
// toast, so the test sends the one the frame turns into a toast. Each event goes out once.
async function scriptedEvents(context) {
  const queue = [];
  await context.route('**/bridge/events', (route) => {
    const body = ['retry: 200\n\n', ...queue.splice(0).map(([name, data]) => `event: ${name}\ndata: ${JSON.stringify(data)}\n\n`)];
    return route.fulfill({ status: 200, headers: { 'Content-Type': 'text/event-stream' }, body: body.join('') });
  });
  return (name, data) => queue.push([name, data]);
}

// The names of every node that Chromium's accessibility tree offers to assistive technology.
async function readableNames(page) {
  const cdp = await page.context().newCDPSession(page);
  try {
    const { nodes } = await cdp.send('Accessibility.getFullAXTree');
    return nodes.filter((n) => !n.ignored && n.name?.value).map((n) => n.name.value);
  } finally {
    await cdp.detach();
  }
}

const currentPage = (page) => page.locator('.main-body').getAttribute('data-page');
const focusInCard = (page) => page.evaluate(() => !!document.activeElement?.closest('.lock-card'));
const focusedId = (page) => page.evaluate(() => document.activeElement?.id ?? '');

test('Tab and Enter under the lock change nothing behind it, and no toast shows above it', async () => {
  const { context, page } = await loopbackPage(scene.browser);
  const send = await scriptedEvents(context);
  try {
    await page.clock.install();
    await page.goto(scene.program.launchUrl, { waitUntil: 'domcontentloaded' });
    assert.deepEqual(await callFromPage(page, 'SetLockTimeout', 1), { result: null });
    // The frame reads the time-out once it is shown; the idle time counts from that answer.
    const timeoutRead = page.waitForResponse((r) => r.url().endsWith('/bridge/call/GetLockTimeout'));
    await signInAtSchool(page, teacher);
    await timeoutRead;
    await page.waitForTimeout(300);
    assert.equal(await currentPage(page), 'dashboard');

    // The teacher was on a sidebar item when the window locked.
    const feedback = page.locator('.sidebar-item[data-page="feedback"]');
    await feedback.focus();
    await page.clock.fastForward('01:01');
    const lock = page.getByRole('dialog');
    await lock.getByText('화면이 잠겼습니다').waitFor();
    assert.equal(await focusedId(page), 'lock-password');
    if (shots) await page.screenshot({ path: `${shots}/lock.png` });

    // Tab and Shift+Tab go round the card's field and two buttons, never behind it.
    const seen = new Set();
    for (const key of [...Array(7).fill('Tab'), ...Array(5).fill('Shift+Tab')]) {
      await page.keyboard.press(key);
      assert.ok(await focusInCard(page), `focus in the card after ${key}`);
      seen.add(await page.evaluate(() => document.activeElement.id || document.activeElement.textContent));
    }
    assert.deepEqual([...seen].sort(), ['lock-password', '로그아웃', '잠금 해제'].sort());
    if (shots) await page.screenshot({ path: `${shots}/lock-tab.png` });

    // Enter in the field submits the card alone.
    await page.locator('#lock-password').focus();
    await page.keyboard.press('Enter');
    await lock.getByText('비밀번호를 입력해 주세요.').waitFor();
    assert.equal(await currentPage(page), 'dashboard');

    // Clicks beside the card reach nothing: the favourite and the feedback item stay closed.
    for (const target of [page.locator('.sidebar-item[data-page="velmora"]'), feedback]) {
      const box = await target.boundingBox();
      await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    }
    assert.equal(await currentPage(page), 'dashboard');
    assert.ok(await focusInCard(page), 'focus in the card after the clicks');
    await page.keyboard.press('Enter');
    assert.equal(await currentPage(page), 'dashboard');

    // Assistive technology reads the card and nothing of the page behind it (Chromium's own
    // accessibility tree, which leaves out what is inert).
    const tree = await readableNames(page);
    assert.ok(tree.includes('화면이 잠겼습니다'), tree.join(' | '));
    for (const behind of ['의견/오류 접수', '전자문서/서명', '메뉴 빠른 검색...', '통합 검색/문서작성']) {
      assert.ok(!tree.includes(behind), `"${behind}" hidden from assistive technology: ${tree.join(' | ')}`);
    }

    // A toast that arrives under the lock lies beneath it, and its action cannot be pressed.
    send('todo:extracted', { title: '현장체험학습 신청서 제출', description: '', doc_title: '가정통신문' });
    const toast = page.locator('[data-sonner-toast]', { hasText: '할 일 자동 추가' });
    await toast.waitFor();
    await page.waitForTimeout(500);
    const action = toast.getByRole('button', { name: '할 일 보러가기' });
    const box = await action.boundingBox();
    const topmost = await page.evaluate(
      ([x, y]) => document.elementFromPoint(x, y)?.closest('.lock-overlay') !== null,
      [box.x + box.width / 2, box.y + box.height / 2],
    );
    assert.ok(topmost, 'the lock lies above the toast');
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    assert.equal(await currentPage(page), 'dashboard');
    if (shots) await page.screenshot({ path: `${shots}/lock-over-toast.png` });

    // Unlocked, the focus is back on the item, and the same Enter now opens its page.
    await page.locator('#lock-password').fill(teacher.password);
    await page.keyboard.press('Enter');
    await lock.waitFor({ state: 'detached' });
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('data-page')), 'feedback');
    await page.keyboard.press('Enter');
    await page.getByRole('heading', { name: '의견/오류 접수', level: 1 }).waitFor();
  } finally {
    await context.close();
  }
});
