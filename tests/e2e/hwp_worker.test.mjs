import { test } from 'node:test';
import assert from 'node:assert/strict';
import { bridgePage, launchBrowser, startProgram, tearDown } from './harness.mjs';

test('the HWP worker starts once at start-up and QuitHwp answers through the bridge', async () => {
  const browser = await launchBrowser();
  const program = await startProgram();
  try {
    const page = await bridgePage(browser, program);
    const call = (op, ...args) =>
      page.evaluate(
        async ([o, a]) => (await fetch(`/bridge/call/${o}`, { method: 'POST', body: JSON.stringify(a) })).json(),
        [op, args],
      );
    // Twice: the second job runs on the same worker after the first.
    assert.deepEqual(await call('QuitHwp'), { result: null });
    assert.deepEqual(await call('QuitHwp'), { result: null });
    const starts = program.output().match(/\[HWP-Worker\] Starting dedicated HWP worker thread\.\.\./g) ?? [];
    assert.equal(starts.length, 1, program.output());
    await page.close();
  } finally {
    await tearDown(browser, program);
  }
});
