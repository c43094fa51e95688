// Another user of the computer reopens 1,100 connections to the program's port as soon as each
// is closed. Such connections can never pass the session check; they must not crowd out the
// page's own.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { launchBrowser, makeProfile, startProgram, tearDown } from './harness.mjs';

const OTHER_UID = '65534';
const CONNECTIONS = 1100;

// Runs as the other user: keeps CONNECTIONS connections open, reopening each once it closes.
const churnScript = `
const net = require('node:net');
const [port, count] = process.argv.slice(1).map(Number);
let opened = 0;
const open = () => {
  const s = net.connect({ host: '127.0.0.1', port });
  s.on('connect', () => { opened++; s.write('GET / HTTP/1.1\\r\\n'); });
  s.on('error', () => {});
  s.on('close', () => setImmediate(open));
};
for (let i = 0; i < count; i++) open();
setInterval(() => process.stdout.write(opened + '\\n'), 500);
`;

test('the page loads while another user churns 1,100 connections', async (t) => {
  if (process.getuid?.() !== 0) {
    t.skip('needs root to run connections under another uid (CI runs as root)');
    return;
  }
  const profile = makeProfile();
  const program = await startProgram({ profile, prefix: ['prlimit', '--nofile=8192:8192'] });
  const churn = spawn(
    'setpriv',
    ['--reuid', OTHER_UID, '--regid', OTHER_UID, '--clear-groups', 'prlimit', '--nofile=4096:4096', 'node', '-e', churnScript,
      String(program.port), String(CONNECTIONS)],
    { stdio: ['ignore', 'pipe', 'pipe'] },
  );
  let opened = 0;
  churn.stdout.on('data', (c) => {
    const last = String(c).trim().split('\n').pop();
    opened = Number(last) || opened;
  });
  let churnErrors = '';
  churn.stderr.on('data', (c) => (churnErrors += c));
  const browser = await launchBrowser();
  try {
    const deadline = Date.now() + 10_000;
    while (opened < CONNECTIONS && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
    assert.ok(opened >= CONNECTIONS, `the other user's connections did not run (${opened}): ${churnErrors}`);
    for (let run = 0; run < 7; run++) {
      const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
      await page.goto(program.launchUrl, { timeout: 20_000 });
      await page.waitForFunction(() => (document.getElementById('root')?.childElementCount ?? 0) > 0, null, {
        timeout: 20_000,
      });
      const operations = await page.evaluate(async () => (await fetch('/bridge/operations')).status);
      assert.equal(operations, 200, `run ${run}`);
      await page.close();
    }
  } finally {
    churn.kill('SIGKILL');
    await tearDown(browser, program, profile);
  }
});
