// Bound calls on kept-alive connections: p50 and p90 of 1,000 sequential trivial calls and of 8
// concurrent streams of them, from a page in Chromium and from a raw-socket client, each beside
// a minimal loopback HTTP server measured in the same run (the floor).
//
//   node bench/bridge_calls.mjs        (bench/run builds what it needs first)
import { spawn, execFileSync } from 'node:child_process';
import { join, resolve, dirname } from 'node:path';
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

function row(label, figure, floor) {
  const f = (v) => v.toFixed(4).padStart(9);
  console.log(
    `${label.padEnd(44)} p50 ${f(figure.p50_ms)} ms  p90 ${f(figure.p90_ms)} ms | floor p50 ${f(floor.p50_ms)} ms  ` +
      `p90 ${f(floor.p90_ms)} ms | ratio p50 ${(figure.p50_ms / floor.p50_ms).toFixed(2)}  p90 ${(figure.p90_ms / floor.p90_ms).toFixed(2)}`,
  );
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

  console.log(`bridge calls, ${CALLS} sequential per stream, kept-alive connections (floor: minimal loopback HTTP server)`);
  for (const op of ['GetAppMode', 'GetLockTimeout']) {
    for (const streams of [1, STREAMS]) {
      const what = streams === 1 ? `${CALLS} sequential` : `${STREAMS} streams x ${CALLS}`;
      // Floor and figure alternate, so a busy machine weighs on both alike.
      const rawFloor = rawClient(floor.url, op, streams);
      const raw = rawClient(program.launchUrl, op, streams);
      row(`raw socket  ${op} ${what}`, raw, rawFloor);
      const pageFloor = await pageCalls(fPage, `/bridge/call/${op}`, streams);
      const pageFigure = await pageCalls(kPage, `/bridge/call/${op}`, streams);
      row(`Chromium    ${op} ${what}`, pageFigure, pageFloor);
    }
  }
} finally {
  await browser.close();
  floor.child.kill('SIGTERM');
  await program.stop();
  program.profile.remove();
}
