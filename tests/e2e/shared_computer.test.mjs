// A shared school computer: files another user could plant are not trusted, and launches that
// see different runtime folders still run one instance on the teacher's records.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { bridgePage, callFromPage, freePort, launchBrowser, makeProfile, programPath, startProgram, tearDown, until } from './harness.mjs';
import { startFakeSchoolServer } from './fake_school_server.mjs';

const HOST = '127.0.2.20';

async function startModelServer() {
  const requests = [];
  const server = createServer((req, res) => {
    requests.push(req.url);
    res.writeHead(200, { 'Content-Type': 'application/json' });
    res.end(JSON.stringify({ models: [{ name: 'planted:1b', size: 1, modified_at: '' }] }));
  });
  const port = await freePort(HOST);
  await new Promise((res) => server.listen(port, HOST, res));
  return { requests, url: `http://${HOST}:${port}`, close: () => new Promise((res) => server.close(res)) };
}

test('a .env planted in a world-writable working folder sets nothing; the profile one does', async () => {
  const planted = await startModelServer();
  const profile = makeProfile();
  chmodSync(profile.work, 0o1777);
  writeFileSync(join(profile.work, '.env'), `OLLAMA_HOST=${planted.url}\nNODE_OPTIONS=--require=/tmp/x.js\n`);
  chmodSync(join(profile.work, '.env'), 0o666);
  const browser = await launchBrowser();
  try {
    let program = await startProgram({ profile });
    let page = await bridgePage(browser, program);
    await callFromPage(page, 'GetLocalModelsDetail');
    assert.deepEqual(planted.requests, [], 'the planted address was used');
    assert.match(program.output(), /Note: \.env file not found/);
    await program.stop();

    // The teacher's own file in the private profile folder is read, but only for the program's
    // settings: what loads code in children, a TLS key-log file, a proxy or a test hook is not.
    mkdirSync(join(profile.APPDATA, 'kestrowan'), { recursive: true, mode: 0o700 });
    const keylog = join(profile.work, 'keys.log');
    const ignored = ['LD_PRELOAD=/tmp/x.so', 'QT_PLUGIN_PATH=/tmp/x', 'OPENSSL_MODULES=/tmp/x', `SSLKEYLOGFILE=${keylog}`,
      'http_proxy=http://127.0.0.1:9', `KESTROWAN_DIALOG_ANSWERS=${join(profile.work, 'answers')}`];
    writeFileSync(join(profile.APPDATA, 'kestrowan', '.env'), `OLLAMA_HOST=${planted.url}\n${ignored.join('\n')}\n`, { mode: 0o600 });
    program = await startProgram({ profile });
    page = await bridgePage(browser, program);
    const models = await callFromPage(page, 'GetLocalModelsDetail');
    assert.deepEqual(models.result?.map((m) => m.name), ['planted:1b']);
    assert.match(program.output(), /ignored variables that are no setting of the program: LD_PRELOAD, QT_PLUGIN_PATH, OPENSSL_MODULES, SSLKEYLOGFILE, http_proxy, KESTROWAN_DIALOG_ANSWERS/);
    assert.equal(existsSync(keylog), false, 'a key-log file was written');
    await program.stop();
  } finally {
    await tearDown(browser, planted, profile);
  }
});

// One launch from the desktop (with a runtime folder), one from cron or a bare terminal
// (without): they must still meet at one lock, or both replay the queue.
test('launches with and without a runtime folder run one instance and replay the queue once', async () => {
  const schoolHost = '127.0.2.30';
  const profile = makeProfile();
  const browser = await launchBrowser();
  let school;
  let first;
  try {
    first = await startProgram({ profile });
    let page = await bridgePage(browser, first);
    assert.deepEqual(await callFromPage(page, 'SetAppMode', 'school'), { result: null });
    assert.deepEqual(await callFromPage(page, 'SetAPIBase', `http://${schoolHost}:5200`), { result: null });
    for (let number = 1; number <= 20; number++) {
      const student = JSON.stringify({ id: `local_e2e_${number}`, number, grade: 3, class_num: 2, name: `학생${number}`, gender: '' });
      assert.deepEqual(await callFromPage(page, 'InsertLocalStudent', student), { result: null });
    }
    assert.equal((await callFromPage(page, 'GetQueueLength')).result, 20);
    await page.close();
    await first.stop();

    school = await startFakeSchoolServer({ host: schoolHost, writes: () => [201, { ok: true }] });
    first = await startProgram({ profile });
    page = await bridgePage(browser, first);
    assert.deepEqual(await callFromPage(page, 'SetAPIBase', `http://${schoolHost}:5200`), { result: null });
    const env = {
      PATH: process.env.PATH,
      LANG: 'C.UTF-8',
      APPDATA: profile.APPDATA,
      LOCALAPPDATA: profile.LOCALAPPDATA,
      HOME: profile.HOME,
      XDG_CONFIG_HOME: profile.XDG_CONFIG_HOME,
      XDG_DATA_HOME: profile.XDG_DATA_HOME,
      KESTROWAN_HEADLESS: '1',
      KESTROWAN_UI_PORT: String(await freePort()),
      FORCE_SYNC_URL: 'http://127.0.0.1:9',
      NEIS_API_BASE_URL: 'http://127.0.0.1:9',
    };
    const second = spawn(programPath, [], { cwd: profile.work, env, stdio: ['ignore', 'pipe', 'pipe'] });
    let output = '';
    second.stdout.on('data', (c) => (output += c));
    second.stderr.on('data', (c) => (output += c));
    const ended = await new Promise((res) => {
      const timer = setTimeout(() => res(false), 15_000);
      second.on('exit', () => {
        clearTimeout(timer);
        res(true);
      });
    });
    if (!ended) second.kill('SIGKILL');
    assert.ok(ended, `a second instance runs beside the first:\n${output}`);
    assert.doesNotMatch(output, /\?launch=/, 'the second launch served the page');
    assert.equal(first.child.exitCode, null, 'the first instance still runs');

    await until(async () => (await callFromPage(page, 'GetQueueLength')).result === 0, 'the queue to empty', 40_000);
    // Another replay round would send them again. Each round begins with a connection check and
    // the rounds follow one another, so the next round has ended once the one after it checks.
    const checks = () => school.requests.filter((r) => r.method === 'GET' && r.path === '/health').length;
    const checksBefore = checks();
    await until(() => checks() >= checksBefore + 2, 'two more replay rounds', 45_000);
    const writes = school.requests.filter((r) => r.method === 'POST' && r.path.startsWith('/api/core/users'));
    assert.equal(writes.length, 20);
    await page.close();
  } finally {
    await tearDown(first, browser, school, profile);
  }
});
