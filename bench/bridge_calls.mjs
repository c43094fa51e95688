// Bound calls on kept-alive connections: p50 and p90 of 1,000 sequential trivial calls and of 8
// concurrent streams of them, from a page in Chromium and from a raw-socket client, each beside
// a minimal loopback HTTP server measured in the same run (the floor).
//
//   node bench/bridge_calls.mjs        (bench/run builds what it needs first)
import { spawn, execFileSync } from 'node:child_process';
import { join, resolve, dirname } from 'node:path';
import { loadavg } from 'node:os';
import { fileURLToPath } from 'node:url';
import { bridgePage, launchBrowser, startProgram } from '../tests/e2e/harness.mjs';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const benchBin = join(repo, 'build', 'bench');
const CALLS = 1000;
const STREAMS = 8;

function startFloor() {
  const child = spawn(join(benchBin, 'bench_minimal_http_server'), [], { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((res, rej) => {
    const timer = setTimeout(() => rej(new Error('the floor server did not start')), 10000);
    child.stdout.once('data', (d) => {
      clearTimeout(timer);
      res({ child, url: String(d).trim() });
    });
  });
}

function rawClient(address, operation, streams) {
  const out = execFileSync(join(benchBin, 'bench_bridge_call_client'), [address, operation, String(CALLS), String(streams)], {
    timeout: 120000,
  });
  return JSON.parse(String(out));
}

// Runs in the page: `streams` loops of sequential calls, each timed.
async function pageCalls(page, path, streams) {
  return page.evaluate(
    async ([p, calls, n]) => {
      const times = [];
      const loop = async () => {
        for (let i = 0; i < calls; i++) {
          const start = performance.now();
          const reply = await fetch(p, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '[]' });
          await reply.json();
          times.push(performance.now() - start);
        }
      };
      await Promise.all(Array.from({ length: n }, loop));
      times.sort((a, b) => a - b);
      const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))];
      return { p50_ms: at(0.5), p90_ms: at(0.9), calls: times.length };
    },
    [path, CALLS, streams],
  );
}

const ROUNDS = 3;

// Median, min and max of the rounds' p50 and p90 of figure and floor, with the ratio of the medians.
function row(label, figures, floors) {
  const f = (v) => v.toFixed(4).padStart(9);
  const spread = (rows, key) => {
    const v = rows.map((r) => r[key]).sort((a, b) => a - b);
    return { median: v[Math.floor(v.length / 2)], min: v[0], max: v[v.length - 1] };
  };
  const parts = ['p50_ms', 'p90_ms'].map((key) => {
    const a = spread(figures, key);
    const b = spread(floors, key);
    return (
      `${key.slice(0, 3)} ${f(a.median)} [${f(a.min)} ${f(a.max)}] ms | floor ${f(b.median)} [${f(b.min)} ${f(b.max)}] ms | ` +
      `ratio ${(a.median / b.median).toFixed(2)}`
    );
  });
  console.log(`${label.padEnd(40)} ${parts.join('   ')}   load ${loadavg()[0].toFixed(1)}`);
}

const program = await startProgram();
const floor = await startFloor();
const browser = await launchBrowser();
try {
  const kPage = await bridgePage(browser, program);
  // With a mode chosen, GetAppMode answers from memory: the bridge's own cost. GetLockTimeout
  // reads the settings table on every call, so it adds the store's cost on top.
  const set = await kPage.evaluate(async () => (await fetch('/bridge/call/SetAppMode', { method: 'POST', body: '["school"]' })).json());
  if (set.error) throw new Error(`SetAppMode: ${set.error}`);
  const fPage = await browser.newPage();
  await fPage.goto(floor.url);

  console.log(
    `bridge calls, ${CALLS} sequential per stream, kept-alive connections, ${ROUNDS} rounds in turn with the floor ` +
      '(minimal loopback HTTP server): median [min max]',
  );
  for (const op of ['GetAppMode', 'GetLockTimeout']) {
    for (const streams of [1, STREAMS]) {
      const what = streams === 1 ? `${CALLS} sequential` : `${STREAMS} streams x ${CALLS}`;
      // Floor and figure alternate round by round, so a busy machine weighs on both alike.
      const raw = [], rawFloor = [], page = [], pageFloor = [];
      for (let r = 0; r < ROUNDS; r++) {
        rawFloor.push(rawClient(floor.url, op, streams));
        raw.push(rawClient(program.launchUrl, op, streams));
      }
      row(`raw socket  ${op} ${what}`, raw, rawFloor);
      for (let r = 0; r < ROUNDS; r++) {
        pageFloor.push(await pageCalls(fPage, `/bridge/call/${op}`, streams));
        page.push(await pageCalls(kPage, `/bridge/call/${op}`, streams));
      }
      row(`Chromium    ${op} ${what}`, page, pageFloor);
    }
  }
} finally {
  await browser.close();
  floor.child.kill('SIGTERM');
  await program.stop();
  program.profile.remove();
}
