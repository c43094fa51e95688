// SIGTERM ends the program in order: its threads stop, the stores close, and what the teacher
// saved is in the store files themselves, with no -wal left beside them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { bridgePage, launchBrowser, makeProfile, resultFromPage, startProgram, until } from './harness.mjs';

const stores = ['secure_local.db', 'knowledge_rag.db'];

function findFile(root, name) {
  for (const entry of readdirSync(root, { withFileTypes: true })) {
    const path = join(root, entry.name);
    if (entry.isFile() && entry.name === name) return path;
    if (entry.isDirectory()) {
      const found = findFile(path, name);
      if (found) return found;
    }
  }
  return null;
}

test('SIGTERM closes both stores, folding their -wal into the files, and the program exits 0', async () => {
  const profile = makeProfile();
  const browser = await launchBrowser();
  try {
    const program = await startProgram({ profile });
    const page = await bridgePage(browser, program);
    await resultFromPage(page, 'SetAppMode', 'school');
    // Both stores are open and written through their -wal before the signal.
    const paths = {};
    await until(() => stores.every((name) => (paths[name] = findFile(profile.root, name)) && existsSync(`${paths[name]}-wal`)), 'both stores and their -wal');
    await page.close();
    await program.stop(); // SIGTERM; the harness kills it only after 5 s
    assert.deepEqual(await program.exited, { code: 0, signal: null }, program.output());
    for (const name of stores) {
      assert.equal(existsSync(`${paths[name]}-wal`), false, `no -wal beside ${name}`);
      assert.ok(statSync(paths[name]).size > 4096, `${name} holds its pages`);
    }
    // The setting is in the file a teacher would copy.
    const again = await startProgram({ profile });
    const second = await bridgePage(browser, again);
    assert.equal(await resultFromPage(second, 'GetAppMode'), 'school');
    await again.stop();
  } finally {
    await browser.close();
    profile.remove();
  }
});
