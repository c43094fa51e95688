// Peers that answer with what no real server sends: JSON nested 100,000 levels deep, replies one
// byte past their bound. Every reader refuses them as its own failure and the program goes on.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { bridgePage, callFromPage, freePort, launchBrowser, makeProfile, startProgram, tearDown, until } from './harness.mjs';

const HOST = '127.0.2.10';
const DEEP = '['.repeat(100_000) + ']'.repeat(100_000);
const JSON_BOUND = 16 * 1024 * 1024;

// Answers every request with whatever `reply.body` holds at the time.
async function startPeer() {
  const reply = { body: '{}', requests: [] };
  const server = createServer((req, res) => {
    reply.requests.push(`${req.method} ${req.url}`);
    req.resume();
    req.on('end', () => {
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end(reply.body);
    });
  });
  const port = await freePort(HOST);
  await new Promise((res) => server.listen(port, HOST, res));
  return { reply, url: `http://${HOST}:${port}`, close: () => new Promise((res) => server.close(res)) };
}

function peerEnv(url) {
  return { FORCE_SYNC_URL: url, NEIS_API_BASE_URL: url, OLLAMA_HOST: url, PERSONAL_SYNC_SERVER_URL: url };
}

// `{"models":[...]}` padded with leading blanks to exactly `size` bytes.
function modelsReply(size) {
  const json = JSON.stringify({ models: [{ name: 'qwen2.5:1.5b', size: 900000000, modified_at: '2026-01-01T00:00:00Z' }] });
  return ' '.repeat(size - json.length) + json;
}

test('replies nested 100,000 levels deep are refused by every reader and the bridge', async () => {
  const peer = await startPeer();
  peer.reply.body = DEEP;
  const profile = makeProfile();
  const browser = await launchBrowser();
  const program = await startProgram({ profile, env: peerEnv(peer.url) });
  try {
    // The status record is read at start; its reader says when it gave the reply up, unless the
    // reply took the program down first.
    const ended = () => program.child.exitCode !== null || program.child.signalCode !== null;
    await until(() => program.output().includes('[SystemStatus] 상태 폴링 건너뜀') || ended(), 'the status reader to refuse the reply');
    assert.ok(!ended(), `the program ended:\n${program.output()}`);

    const page = await bridgePage(browser, program);
    assert.deepEqual(await callFromPage(page, 'GetLocalModels'), { result: [] });
    assert.deepEqual(await callFromPage(page, 'SetAPIBase', peer.url), { result: null });
    const plugins = await callFromPage(page, 'GetPlugins');
    assert.ok('error' in plugins, JSON.stringify(plugins));
    const login = await callFromPage(page, 'PersonalLogin', 'teacher@example.invalid', 'pw');
    assert.equal(login.result?.success, false, JSON.stringify(login));
    const schools = await callFromPage(page, 'SearchSchool', '서울고');
    assert.ok(!('result' in schools) || Array.isArray(schools.result) || schools.result === null, JSON.stringify(schools));
    const status = await callFromPage(page, 'GetSystemStatus');
    assert.ok(status, 'answered');

    // The page's own call body, nested as deep.
    const deepCall = await page.evaluate(async (body) => {
      const res = await fetch('/bridge/call/GetAppVersion', { method: 'POST', body });
      return res.json();
    }, DEEP);
    assert.equal(typeof deepCall.error, 'string', JSON.stringify(deepCall));
    assert.match(deepCall.error, /nest|parse|JSON/i);
    // A value right at the bound still reads (here as a wrong argument count, so the operation
    // does not run, but the arguments were parsed).
    const atBound = await page.evaluate(async (body) => {
      const res = await fetch('/bridge/call/GetAppVersion', { method: 'POST', body });
      return res.json();
    }, '[' + '['.repeat(511) + ']'.repeat(511) + ']');
    assert.equal(typeof atBound.error, 'string');
    assert.doesNotMatch(atBound.error, /nest/i);
    const version = await callFromPage(page, 'GetAppVersion');
    assert.equal(typeof version.result, 'string');
    assert.equal(program.child.exitCode, null, `the program ended:\n${program.output()}`);
  } finally {
    await tearDown(program, browser, peer, profile);
  }
});

test('a JSON reply one byte past its bound is the request failure, one of exactly the bound is read', async () => {
  const peer = await startPeer();
  const profile = makeProfile();
  const browser = await launchBrowser();
  const program = await startProgram({ profile, env: peerEnv(peer.url) });
  try {
    const page = await bridgePage(browser, program);
    peer.reply.body = modelsReply(JSON_BOUND + 1);
    assert.deepEqual(await callFromPage(page, 'GetLocalModelsDetail'), { result: [] });
    peer.reply.body = modelsReply(JSON_BOUND);
    const listed = await callFromPage(page, 'GetLocalModelsDetail');
    assert.deepEqual(listed.result?.map((m) => m.name), ['qwen2.5:1.5b'], JSON.stringify(listed).slice(0, 300));
    assert.equal(program.child.exitCode, null);
  } finally {
    await tearDown(program, browser, peer, profile);
  }
});
