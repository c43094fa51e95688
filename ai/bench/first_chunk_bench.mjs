// Time from the local model server's first line to the first "ai:chunk" event at the page,
// through the real back end and its bridge, beside a floor: the least program doing the same
// work (read the model server's streamed line over loopback HTTP and forward it to the page as
// an event stream). Not part of the test run. After a build:
//
//     node ai/bench/first_chunk_bench.mjs        (RUNS=50 for more runs)
import { createServer, request as httpRequest } from 'node:http';
import { bridgePage, callFromPage, launchBrowser, startProgram } from '../../tests/e2e/harness.mjs';
import { now, startFakeModelServer } from '../../tests/e2e/fake_model_server.mjs';

const runs = Number(process.env.RUNS ?? 30);
const settleMs = 30;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function until(check, what, timeoutMs = 10000) {
  const end = Date.now() + timeoutMs;
  while (!(await check())) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(2);
  }
}

// The floor: one event stream to the page, and per run one streamed chat whose lines are
// forwarded as they arrive.
async function startRelay(host, modelUrl) {
  const pages = new Set();
  const server = createServer((req, res) => {
    if (req.url === '/events') {
      res.writeHead(200, { 'Content-Type': 'text/event-stream', 'Cache-Control': 'no-cache', 'Access-Control-Allow-Origin': '*' });
      res.flushHeaders();
      pages.add(res);
      req.on('close', () => pages.delete(res));
      return;
    }
    res.writeHead(204, { 'Access-Control-Allow-Origin': '*' });
    res.end();
    const upstream = httpRequest(`${modelUrl}/api/chat`, { method: 'POST', headers: { 'Content-Type': 'application/json' } }, (reply) => {
      let buffer = '';
      reply.setEncoding('utf8');
      reply.on('data', (text) => {
        buffer += text;
        let nl;
        while ((nl = buffer.indexOf('\n')) >= 0) {
          const object = JSON.parse(buffer.slice(0, nl));
          buffer = buffer.slice(nl + 1);
          const name = object.done ? 'ai:done' : 'ai:chunk';
          for (const page of pages) page.write(`event: ${name}\ndata: ${JSON.stringify(object.message?.content ?? '')}\n\n`);
        }
      });
    });
    upstream.end(JSON.stringify({ model: 'm', messages: [], stream: true }));
  });
  await new Promise((resolve) => server.listen(0, host, resolve));
  return { url: `http://${host}:${server.address().port}`, close: () => new Promise((r) => (server.closeAllConnections(), server.close(r))) };
}

// Listens on `eventsUrl`; stamps the arrival of each run's first chunk.
async function listen(page, eventsUrl) {
  await page.evaluate(async (url) => {
    window.firstChunkAt = null;
    window.ends = 0;
    const source = new EventSource(url);
    await new Promise((resolve) => source.addEventListener('open', resolve, { once: true }));
    source.addEventListener('ai:chunk', () => {
      if (window.firstChunkAt === null) window.firstChunkAt = performance.timeOrigin + performance.now();
    });
    source.addEventListener('ai:done', () => (window.ends += 1));
  }, eventsUrl);
}

async function measure(page, models, start) {
  const latencies = [];
  for (let i = 0; i < runs + 3; i += 1) {
    const ends = await page.evaluate(() => ((window.firstChunkAt = null), window.ends));
    const stream = models.queueStream();
    await start();
    await stream.started;
    await sleep(settleMs);
    const sentAt = stream.send('첫 조각');
    await until(() => page.evaluate(() => window.firstChunkAt !== null), 'the first chunk');
    const arrivedAt = await page.evaluate(() => window.firstChunkAt);
    stream.end();
    await until(() => page.evaluate((n) => window.ends > n, ends), 'the end');
    if (i >= 3) latencies.push(arrivedAt - sentAt);  // the first runs warm up
  }
  latencies.sort((a, b) => a - b);
  const at = (q) => latencies[Math.min(latencies.length - 1, Math.floor(q * latencies.length))];
  return { median: at(0.5), p90: at(0.9) };
}

const models = await startFakeModelServer({ host: '127.0.0.56', proofread: () => '교정본' });
const relay = await startRelay('127.0.0.57', models.url);
const program = await startProgram({ env: { OLLAMA_HOST: models.url } });
const browser = await launchBrowser();
try {
  const page = await bridgePage(browser, program);
  await listen(page, '/bridge/events');
  const ours = await measure(page, models, () => callFromPage(page, 'GenerateAIStream', 'qwen2.5:1.5b', '', '질문'));

  const floorPage = await bridgePage(browser, program);
  await listen(floorPage, `${relay.url}/events`);
  const floor = await measure(floorPage, models, () => fetch(`${relay.url}/start`, { method: 'POST' }));

  const ms = (v) => `${v.toFixed(2)} ms`;
  console.log(`first "ai:chunk" at the page after the model server's first line, ${runs} runs`);
  console.log(`  kestrowan (back end, bridge events):  median ${ms(ours.median)}, p90 ${ms(ours.p90)}`);
  console.log(`  floor (minimal relay, event stream):  median ${ms(floor.median)}, p90 ${ms(floor.p90)}`);
  console.log(`  ratio of medians: ${(ours.median / floor.median).toFixed(2)}`);
} finally {
  await browser.close();
  await program.stop();
  program.profile.remove();
  await relay.close();
  await models.close();
}
