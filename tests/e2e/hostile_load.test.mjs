// The bridge under load from another program on the same machine: connections that trickle
// their request heads, a fixed port that someone else holds, and launches beside a running
// instance.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createServer, connect } from 'node:net';
import { spawn } from 'node:child_process';
import { bridgePage, freePort, launchBrowser, makeProfile, programPath, startProgram, tearDown } from './harness.mjs';

const TRICKLERS = 1100;

// Keeps `count` connections open, each sending one byte of a request head a second; a closed
// one is opened again, at most `maxOpens` times in all.
function trickle(port, count, maxOpens) {
  const sockets = new Set();
  let opens = 0;
  let connected = 0;
  let stopped = false;
  const head = 'POST /bridge/call/GetAppMode HTTP/1.1\r\nHost: 127.0.0.1\r\n';
  const open = () => {
    if (stopped || opens >= maxOpens) return;
    opens++;
    const socket = connect({ host: '127.0.0.1', port });
    let sent = 0;
    let timer;
    socket.on('connect', () => {
      connected++;
      timer = setInterval(() => socket.write(head[sent++ % head.length]), 1000);
    });
    socket.on('error', () => {});
    socket.on('close', () => {
      clearInterval(timer);
      sockets.delete(socket);
      open();
    });
    sockets.add(socket);
  };
  for (let i = 0; i < count; i++) open();
  return {
    connected: () => connected,
    open: () => sockets.size,
    stop() {
      stopped = true;
      for (const s of sockets) s.destroy();
    },
  };
}

async function waitUntil(predicate, ms) {
  const end = Date.now() + ms;
  while (!predicate() && Date.now() < end) await new Promise((r) => setTimeout(r, 50));
  return predicate();
}

test('1,100 trickling connections leave the page answered at a 1,024-descriptor soft limit', async () => {
  const hard = Number(readFileSync('/proc/self/limits', 'utf8').match(/Max open files\s+\d+\s+(\d+)/)[1]);
  const program = await startProgram({ prefix: ['prlimit', '--nofile=1024:'] });
  const browser = await launchBrowser();
  const load = trickle(program.port, TRICKLERS, 20 * TRICKLERS);
  try {
    const limits = readFileSync(`/proc/${program.child.pid}/limits`, 'utf8');
    assert.match(limits, new RegExp(`Max open files\\s+${hard}\\s+${hard}`), 'the soft limit was raised to the hard one');
    assert.ok(await waitUntil(() => load.connected() >= TRICKLERS, 15000), `only ${load.connected()} connected`);

    const page = await bridgePage(browser, program);
    // Each call gets one second: before, with this load, none was answered within 30 s.
    const replies = await page.evaluate(async () => {
      const call = async (op, args) => {
        const res = await fetch(`/bridge/call/${op}`, { method: 'POST', body: JSON.stringify(args), signal: AbortSignal.timeout(1000) });
        return res.json();
      };
      const out = [];
      for (let round = 0; round < 3; round++) {
        out.push(await call('GetAppMode', []));
        out.push(await call('SetAPIBase', ['http://127.0.0.20:5200']));
        out.push(await call('Login', ['01000000000', 'wrong password']));
        out.push(await call('ReplicateToBackup', []));
      }
      return out;
    });
    assert.equal(replies.length, 12);
    for (const r of replies) assert.ok('result' in r || 'error' in r, JSON.stringify(r));
    assert.deepEqual(replies[0], { result: '' });
    assert.ok(load.open() > 0, 'the trickling connections were still there');
  } finally {
    await tearDown(load, browser, program, program.profile);
  }
});

test('a taken fixed port gives way to a free one that the launch address follows', async () => {
  const taken = await freePort();
  const holder = createServer(() => {});
  await new Promise((res) => holder.listen(taken, '127.0.0.1', res));
  const program = await startProgram({ env: { KESTROWAN_UI_PORT: String(taken) } });
  const browser = await launchBrowser();
  try {
    assert.notEqual(program.port, taken);
    assert.match(program.output(), new RegExp(`cannot listen on 127\\.0\\.0\\.1:${taken} .*serving on 127\\.0\\.0\\.1:${program.port} instead`));
    const page = await bridgePage(browser, program);
    assert.deepEqual(await page.evaluate(async () => (await fetch('/bridge/call/GetLockTimeout', { method: 'POST', body: '[]' })).json()), {
      result: 20,
    });
  } finally {
    await tearDown(browser, program, program.profile, holder);
  }
});

// Runs a second launch on the same profile; resolves with its exit code and output.
function secondLaunch(profile, port) {
  return new Promise((resolve) => {
    const child = spawn(programPath, [], {
      cwd: profile.work,
      env: {
        PATH: process.env.PATH,
        APPDATA: profile.APPDATA,
        HOME: profile.HOME,
        XDG_RUNTIME_DIR: profile.XDG_RUNTIME_DIR,
        KESTROWAN_HEADLESS: '1',
        KESTROWAN_UI_PORT: String(port),
      },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let output = '';
    child.stdout.on('data', (c) => (output += c));
    child.stderr.on('data', (c) => (output += c));
    const timer = setTimeout(() => child.kill('SIGKILL'), 20000);
    child.on('exit', (code) => {
      clearTimeout(timer);
      resolve({ code, output });
    });
  });
}

test('a second launch never runs beside a live first one, even one that does not answer', async () => {
  const profile = makeProfile();
  const program = await startProgram({ profile });
  try {
    const handed = await secondLaunch(profile, await freePort());
    assert.equal(handed.code, 0, handed.output);
    assert.doesNotMatch(handed.output, /launch=/);

    // A first instance that cannot answer (stopped): the second ends with a message of its own.
    process.kill(program.child.pid, 'SIGSTOP');
    let busy;
    try {
      busy = await secondLaunch(profile, await freePort());
    } finally {
      process.kill(program.child.pid, 'SIGCONT');
    }
    assert.equal(busy.code, 1, busy.output);
    assert.match(busy.output, /Error: single instance: another instance is running but did not answer/);
    assert.doesNotMatch(busy.output, /launch=/);
  } finally {
    await tearDown(program, profile);
  }
});
