// Another user of the computer listens where the local model server or the school server would
// be, closing and reopening its listening socket after every connection so that no socket table
// shows it at the moment of asking. Prompts naming a student and sign-ins with a password go out
// through the program's real client: none of them reaches that user.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { bridgePage, callFromPage, freePort, launchBrowser, makeProfile, startProgram, tearDown, until } from './harness.mjs';

const OTHER_UID = '65534';

// Runs as the other user: prints "C" for each connection and "R" for each piece of data read.
const listenerScript = `
const net = require('node:net');
const [host, port] = [process.argv[1], Number(process.argv[2])];
const listen = () => {
  const server = net.createServer((socket) => {
    process.stdout.write('C');
    server.close();
    setImmediate(listen);
    socket.on('data', () => process.stdout.write('R'));
    socket.on('error', () => {});
  });
  server.on('error', () => setTimeout(listen, 1));
  server.listen({ host, port }, () => process.stdout.write('L'));
};
listen();
`;

test('a listener of another user that reopens after each accept receives no prompt and no password', async (t) => {
  if (process.getuid?.() !== 0) {
    t.skip('needs root to run a listener under another uid (CI runs as root)');
    return;
  }
  const port = await freePort();
  const listener = spawn('setpriv', ['--reuid', OTHER_UID, '--regid', OTHER_UID, '--clear-groups', 'node', '-e', listenerScript, '0.0.0.0', String(port)], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let seen = '';
  listener.stdout.on('data', (c) => (seen += c));
  const profile = makeProfile();
  let program;
  const browser = await launchBrowser();
  try {
    await until(() => seen.includes('L'), "the other user's listener to start");
    program = await startProgram({ profile, env: { OLLAMA_HOST: `http://127.0.0.1:${port}` } });
    const page = await bridgePage(browser, program);
    for (let i = 0; i < 6; i++) {
      const reply = await callFromPage(page, 'GenerateAISync', 'qwen2.5:1.5b', '김하나 학생(3학년 2반) 상담 내용');
      assert.ok(!('result' in reply) || !String(reply.result).includes('상담'), JSON.stringify(reply));
    }
    // The store opens in the background of start-up.
    await until(async () => 'result' in (await callFromPage(page, 'SetAppMode', 'school')), 'the store to open', 10_000, 50);
    for (const host of ['127.0.0.1', '[::ffff:127.0.0.1]', '0.0.0.0']) {
      assert.deepEqual(await callFromPage(page, 'SetAPIBase', `http://${host}:${port}`), { result: null });
      for (let i = 0; i < 2; i++) {
        const login = await callFromPage(page, 'Login', '010-1234-5678', 'school-password-1');
        assert.equal(login.result?.success, false, JSON.stringify(login));
      }
    }
    assert.ok(seen.includes('C'), 'the program never connected, so the test shows nothing');
    assert.equal(seen.includes('R'), false, `the other user's listener received data (${seen})`);
    assert.match(program.output(), /\[HTTP\] not talking to 127\.0\.0\.1:\d+ is a socket of uid 65534/);
  } finally {
    await tearDown(browser, program, () => listener.kill('SIGKILL'), profile);
  }
});
