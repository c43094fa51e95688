// Starts the real program headless with a private profile, and drives Debian's Chromium against it.
import { spawn } from 'node:child_process';
import { chmodSync, copyFileSync, existsSync, linkSync, mkdtempSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const programPath = process.env.KESTROWAN_BIN ?? join(repo, 'build', 'app', 'kestrowan');

export function freePort(host = '127.0.0.1') {
  return new Promise((res, rej) => {
    const srv = createServer();
    srv.unref();
    srv.on('error', rej);
    srv.listen(0, host, () => {
      const { port } = srv.address();
      srv.close(() => res(port));
    });
  });
}

// A temporary profile: every folder the program or the web view may write to.
export function makeProfile() {
  const root = mkdtempSync(join(tmpdir(), 'kestrowan-e2e-'));
  const dirs = {
    root,
    APPDATA: join(root, 'appdata'),
    LOCALAPPDATA: join(root, 'localappdata'),
    HOME: join(root, 'home'),
    XDG_CONFIG_HOME: join(root, 'config'),
    XDG_DATA_HOME: join(root, 'data'),
    XDG_RUNTIME_DIR: join(root, 'runtime'),
    // The program's temporary files (an update's installer, a conversion's scratch) stay in here.
    TMPDIR: join(root, 'tmp'),
    work: join(root, 'work'),
  };
  for (const [key, dir] of Object.entries(dirs)) if (key !== 'root') mkdirSync(dir, { recursive: true, mode: 0o700 });
  return { ...dirs, remove: () => rmSync(root, { recursive: true, force: true }) };
}

// Every program a test file started, by process group: a test that fails before its own stop()
// must not leave the program (or what it started) running after the file's process has ended.
const running = new Set();

function killGroup(pid, signal) {
  try {
    process.kill(-pid, signal);
  } catch {
    // the group has already gone
  }
}

// Profiles that startProgram made itself (a caller's own profile is the caller's to remove).
const ownProfiles = new Set();

function removeProfile(profile) {
  rmSync(profile.root, { recursive: true, force: true, maxRetries: 3 });
  ownProfiles.delete(profile);
}

function endAll() {
  for (const pid of running) killGroup(pid, 'SIGKILL');
  running.clear();
  for (const profile of ownProfiles) removeProfile(profile);
}

process.on('exit', endAll);
for (const signal of ['SIGINT', 'SIGTERM']) {
  process.once(signal, () => {
    endAll();
    process.kill(process.pid, signal);
  });
}

// Starts the program and resolves once it printed its launch address.
// `prefix` runs the program through another command (for example ['prlimit', '--nofile=1024:']).
// `program` runs another copy of the executable (a test that needs the folder beside it).
export async function startProgram({ profile, env = {}, timeoutMs = 20000, prefix = [], program = programPath } = {}) {
  const ownProfile = !profile;
  if (ownProfile) {
    profile = makeProfile();
    ownProfiles.add(profile);
  }
  let port = await freePort();
  const [command, ...args] = [...prefix, program];
  const child = spawn(command, args, {
    cwd: profile.work,
    env: {
      PATH: process.env.PATH,
      LANG: 'C.UTF-8',
      TZ: process.env.TZ ?? 'Asia/Seoul',
      APPDATA: profile.APPDATA,
      LOCALAPPDATA: profile.LOCALAPPDATA,
      HOME: profile.HOME,
      XDG_CONFIG_HOME: profile.XDG_CONFIG_HOME,
      XDG_DATA_HOME: profile.XDG_DATA_HOME,
      XDG_RUNTIME_DIR: profile.XDG_RUNTIME_DIR,
      ...(profile.TMPDIR ? { TMPDIR: profile.TMPDIR } : {}),
      KESTROWAN_HEADLESS: '1',
      KESTROWAN_UI_PORT: String(port),
      // The status check, the updater and the school search run at start or on typing: keep them on
      // loopback (nothing listens on port 9) unless a test points them at a fake.
      FORCE_SYNC_URL: 'http://127.0.0.1:9',
      NEIS_API_BASE_URL: 'http://127.0.0.1:9',
      ...env,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
    // A group of its own, so that ending it also ends whatever it started.
    detached: true,
  });
  running.add(child.pid);
  child.on('exit', () => {
    // What the program started may outlive it; the group goes with it.
    killGroup(child.pid, 'SIGKILL');
    running.delete(child.pid);
  });
  let output = '';
  const launchUrl = await new Promise((res, rej) => {
    const timer = setTimeout(() => rej(new Error(`no launch address within ${timeoutMs} ms:\n${output}`)), timeoutMs);
    const onData = (chunk) => {
      output += chunk;
      const m = output.match(/^(http:\/\/127\.0\.0\.1:\d+\/\?launch=[0-9a-f]+)$/m);
      if (m) {
        clearTimeout(timer);
        // From here the listener below collects the output, each line once.
        child.stdout.off('data', onData);
        res(m[1]);
      }
    };
    child.stdout.on('data', onData);
    child.stderr.on('data', (c) => (output += c));
    child.on('exit', (code) => {
      clearTimeout(timer);
      rej(new Error(`program exited with ${code}:\n${output}`));
    });
  });
  child.stdout.on('data', (c) => (output += c));
  // The program serves on another port when the chosen one is taken.
  port = Number(new URL(launchUrl).port);
  const exited = new Promise((res) => child.on('exit', (code, signal) => res({ code, signal })));
  return {
    child,
    port,
    profile,
    launchUrl,
    origin: `http://127.0.0.1:${port}`,
    output: () => output,
    exited,
    async stop() {
      if (child.exitCode === null && child.signalCode === null) killGroup(child.pid, 'SIGTERM');
      const timer = setTimeout(() => killGroup(child.pid, 'SIGKILL'), 5000);
      await exited;
      clearTimeout(timer);
      if (ownProfile) removeProfile(profile);
    },
  };
}

// `args` are further switches of Chromium's own.
export async function launchBrowser({ args = [] } = {}) {
  return chromium.launch({
    executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      ...args,
    ],
  });
}

// Calls a bound operation from inside the page, the way the page's own bridge does.
export function callFromPage(page, operation, ...args) {
  return page.evaluate(
    async ([op, a]) => {
      const res = await fetch(`/bridge/call/${op}`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify(a),
      });
      return res.json();
    },
    [operation, args],
  );
}

// The result of a bound call made from the page; a call answered with an error fails the test.
export async function resultFromPage(page, operation, ...args) {
  const reply = await callFromPage(page, operation, ...args);
  if (!('result' in reply)) throw new Error(`${operation}: ${JSON.stringify(reply)}`);
  return reply.result;
}

// A page of the program's origin, holding the session cookie, that does not run the user
// interface: bound calls made from it are not raced by the interface's own start-up calls.
export async function bridgePage(browser, program) {
  const page = await browser.newPage();
  await page.goto(program.launchUrl, { waitUntil: 'commit' });
  await page.goto(`${program.origin}/bridge/operations`);
  return page;
}

// Runs `run` with a bridge page of a program started for it, and a call that answers an
// operation's result; the browser, the program and its profile go when it ends.
export async function withBridgePage(run) {
  const browser = await launchBrowser();
  const profile = makeProfile();
  const program = await startProgram({ profile });
  try {
    const page = await bridgePage(browser, program);
    await run({ page, profile, call: (op, ...args) => resultFromPage(page, op, ...args) });
    await page.close();
  } finally {
    await tearDown(browser, program, profile);
  }
}

// Ends what a test started, in the order given: a program is stopped, a browser, page or fake
// server closed, a profile removed, a function called. Each is ended even when one before it
// failed, and the first failure is thrown once all were tried; an absent one (its start never
// came) is passed over.
export async function tearDown(...parts) {
  let failure;
  for (const part of parts) {
    try {
      if (!part) continue;
      if (typeof part === 'function') await part();
      else if (typeof part.stop === 'function') await part.stop();
      else if (typeof part.close === 'function') await part.close();
      else if (typeof part.remove === 'function') part.remove();
      else throw new Error('tearDown: nothing to end in ' + Object.keys(part).join(', '));
    } catch (error) {
      failure ??= error;
    }
  }
  if (failure) throw failure;
}

// Polls `check` until it gives a true value, which it returns; fails naming `what` after the time.
export async function until(check, what = 'the condition', timeoutMs = 30000, stepMs = 100) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, stepMs));
  }
}

// A copy of the program in a folder of the test's own, so what the program keeps beside itself
// (its knowledge folder, the document scripts) is the test's too. The modules it loads from
// beside itself (document engine, window) come along: they are the program's.
export function programCopy(root) {
  const bin = join(root, 'bin');
  mkdirSync(bin, { recursive: true });
  const place = (from, to) => {
    try {
      linkSync(from, to);
    } catch {
      copyFileSync(from, to);
      chmodSync(to, 0o755);
    }
  };
  const copy = join(bin, 'kestrowan');
  place(programPath, copy);
  for (const name of readdirSync(dirname(programPath))) {
    if (/^libkestrowan_\w+\.so$/.test(name)) place(join(dirname(programPath), name), join(bin, name));
  }
  return { bin, copy };
}

// An xdg-open that only writes down what it was given: `opened()` lists each call's arguments.
// Put `dir` first on the program's PATH.
export function fakeOpener(root) {
  const dir = join(root, 'fakebin');
  mkdirSync(dir, { recursive: true });
  const record = join(root, 'opened.txt');
  writeFileSync(
    join(dir, 'xdg-open'),
    `#!/bin/sh\n{ printf '%s' "$#"; for a in "$@"; do printf '\\t%s' "$a"; done; printf '\\n'; } >> '${record}'\n`,
    { mode: 0o755 },
  );
  const opened = () =>
    existsSync(record)
      ? readFileSync(record, 'utf8').split('\n').filter(Boolean).map((line) => line.split('\t').slice(1))
      : [];
  return { dir, path: `${dir}:${process.env.PATH}`, opened };
}
