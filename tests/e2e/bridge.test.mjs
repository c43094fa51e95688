import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { callFromPage, launchBrowser, startProgram, tearDown } from './harness.mjs';

let program;
let browser;

before(async () => {
  program = await startProgram();
  browser = await launchBrowser();
});

after(() => tearDown(browser, program, program?.profile));

test('the launch address opens the page and the bridge answers it', async () => {
  const page = await browser.newPage();
  await page.goto(program.launchUrl);
  await page.getByText('학교용으로 시작').waitFor();
  assert.equal(new URL(page.url()).search, '', 'the launch secret does not stay in the address');

  const names = await page.evaluate(async () => (await fetch('/bridge/operations')).json());
  assert.ok(Array.isArray(names));
  const unknown = await callFromPage(page, 'NoSuchOperation');
  assert.deepEqual(unknown, { error: 'unknown operation: NoSuchOperation' });
  await page.close();
});

test('a bound call from the page emits its event to the page', async () => {
  const page = await browser.newPage();
  await page.goto(program.launchUrl);
  const payload = await page.evaluate(async () => {
    const events = new EventSource('/bridge/events');
    await new Promise((resolve) => events.addEventListener('open', resolve, { once: true }));
    const received = new Promise((resolve) =>
      events.addEventListener('lock_timeout_changed', (e) => resolve(JSON.parse(e.data)), { once: true }),
    );
    const reply = await fetch('/bridge/call/SetLockTimeout', { method: 'POST', body: '[30]' });
    const answer = await reply.json();
    const value = await received;
    events.close();
    return { answer, value };
  });
  assert.deepEqual(payload, { answer: { result: null }, value: 30 });
  assert.deepEqual(await callFromPage(page, 'GetLockTimeout'), { result: 30 });
  assert.deepEqual(await callFromPage(page, 'SetLockTimeout', 1, 2), { error: 'SetLockTimeout: expected 1 argument(s), got 2' });
  await page.close();
});

test('without the launch cookie the bridge refuses', async () => {
  const context = await browser.newContext();
  const page = await context.newPage();
  const res = await page.goto(`${program.origin}/`);
  assert.equal(res.status(), 403);
  const call = await fetch(`${program.origin}/bridge/call/NoSuchOperation`, { method: 'POST', body: '[]' });
  assert.equal(call.status, 403);
  await context.close();
});
