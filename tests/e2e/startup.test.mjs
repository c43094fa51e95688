import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync, existsSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { bridgePage, launchBrowser, makeProfile, startProgram, tearDown } from './harness.mjs';

async function callBridge(program, browser, operation, ...args) {
  const page = await bridgePage(browser, program);
  const reply = await page.evaluate(
    async ([op, a]) => (await fetch(`/bridge/call/${op}`, { method: 'POST', body: JSON.stringify(a) })).json(),
    [operation, args],
  );
  await page.close();
  return reply;
}

test('a first start creates the key and the store and remembers a setting across restarts', async () => {
  const profile = makeProfile();
  const browser = await launchBrowser();
  try {
    let program = await startProgram({ profile });
    assert.match(program.output(), /Note: \.env file not found or error loading, relying on system env vars\./);
    assert.deepEqual(await callBridge(program, browser, 'SetAppMode', ' school '), { result: null });
    await program.stop();

    const key = join(profile.APPDATA, 'kestrowan', 'secure.key');
    assert.ok(existsSync(key));
    assert.equal(statSync(key).size, 32);
    assert.equal(statSync(key).mode & 0o077, 0, 'the key is private to the user');

    program = await startProgram({ profile });
    assert.deepEqual(await callBridge(program, browser, 'GetAppMode'), { result: 'school' });
    await program.stop();
  } finally {
    await tearDown(browser, profile);
  }
});

test('a corrupt store is reported and the program still opens with unset settings', async () => {
  const profile = makeProfile();
  const dir = join(profile.APPDATA, 'Kestrowan');
  mkdirSync(dir, { recursive: true });
  writeFileSync(join(dir, 'secure_local.db'), 'this is not a database'.repeat(200));
  const browser = await launchBrowser();
  const program = await startProgram({ profile });
  try {
    assert.deepEqual(await callBridge(program, browser, 'GetLockTimeout'), { result: 20 });
    assert.deepEqual(await callBridge(program, browser, 'GetAppMode'), { result: '' });
    assert.deepEqual(await callBridge(program, browser, 'SetLockTimeout', 30), { error: 'secure DB not initialized' });
    assert.match(program.output(), /\[DB\] Failed to initialize secure db: /);
  } finally {
    await tearDown(browser, program, profile);
  }
});
