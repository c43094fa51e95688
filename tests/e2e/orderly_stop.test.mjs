// SIGTERM ends the program in order: its threads stop, the stores close, and what the teacher
// saved is in the store files themselves, with no -wal left beside them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readdirSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { bridgePage, callFromPage, launchBrowser, makeProfile, resultFromPage, startProgram, tearDown, until } from './harness.mjs';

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
    await tearDown(browser, profile);
  }
});

// A local model server that reads each request and never answers.
async function silentModelServer() {
  let heard;
  const request = new Promise((resolve) => (heard = resolve));
  const server = createServer((req) => {
    req.resume();
    heard(req.url);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    request,
    close: () => new Promise((resolve) => { server.closeAllConnections(); server.close(resolve); }),
  };
}

function within(promise, ms, what) {
  let timer;
  const late = new Promise((_, reject) => (timer = setTimeout(() => reject(new Error(`${what} did not happen within ${ms} ms`)), ms)));
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

// A one-shot AI call the model server never answers is in flight when SIGTERM comes. With
// `relaunch`, a second launch on the same profile starts once the first stops listening.
async function quitDuringCall(relaunch) {
  const profile = makeProfile();
  const models = await silentModelServer();
  const browser = await launchBrowser();
  let again, next;
  try {
    const program = await startProgram({ profile, env: { OLLAMA_HOST: models.url } });
    const page = await bridgePage(browser, program);
    await resultFromPage(page, 'SetAppMode', 'school');
    const paths = {};
    await until(() => stores.every((name) => (paths[name] = findFile(profile.root, name)) && existsSync(`${paths[name]}-wal`)), 'both stores and their -wal');
    const answer = callFromPage(page, 'GenerateAISync', 'qwen2.5:1.5b', '한 문장으로 인사해 주세요.').catch((e) => ({ gone: String(e) }));
    assert.equal(await within(models.request, 10000, 'the model request'), '/api/chat');

    const socket = join(profile.XDG_RUNTIME_DIR, 'kestrowan-orvalen-unique-id.sock');
    assert.ok(existsSync(socket), 'the single-instance socket');
    program.child.kill('SIGTERM');
    if (relaunch) {
      // Launched once the first has begun quitting (it answers no launch any more): it waits for
      // the first to let go of its stores instead of handing over to it.
      await until(() => !existsSync(socket), 'the quitting instance to stop listening', 5000, 10);
      next = startProgram({ profile, env: { OLLAMA_HOST: models.url } });
    }
    assert.deepEqual(await within(program.exited, 5000, 'the exit after SIGTERM'), { code: 0, signal: null }, program.output());
    // The second launch opens the stores as soon as the first lets go, so their -wal is its own.
    if (!relaunch) for (const name of stores) assert.equal(existsSync(`${paths[name]}-wal`), false, `no -wal beside ${name}`);
    const reply = await answer;
    assert.ok(!('result' in reply), `the call did not succeed: ${JSON.stringify(reply)}`);
    if (relaunch) {
      again = await next;
      const second = await bridgePage(browser, again);
      assert.equal(await resultFromPage(second, 'GetAppMode'), 'school');
    }
  } finally {
    // A second launch is stopped even when a check failed before it was awaited.
    await (again ?? (await next?.catch(() => null)))?.stop();
    await tearDown(browser, models, profile);
  }
}

test('SIGTERM during a one-shot AI call that is never answered still ends at once with both stores closed', () => quitDuringCall(false));

test('a launch while the program quits during such a call waits for it, then opens', () => quitDuringCall(true));
