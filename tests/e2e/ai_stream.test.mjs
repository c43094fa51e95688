// A streamed answer from the local model server reaches the page through the bridge's events
// piece by piece, and a cancel stops it with no later event.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { bridgePage, callFromPage, launchBrowser, startProgram, tearDown, until } from './harness.mjs';
import { startFakeModelServer } from './fake_model_server.mjs';

const kNotice = '\n\n*[로컬 AI: 맞춤법 및 문장 호응 2차 교정 진행 중...]*\n';

let models;
let program;
let browser;
let page;

// The page listens to the stream's events the way the interface's EventsOn does (one event
// stream, JSON payloads) and writes the answer into itself as it grows.
async function listen(page) {
  await page.evaluate(async () => {
    document.body.innerHTML =
      '<main style="font: 16px sans-serif; padding: 24px; max-width: 720px; word-break: keep-all">' +
      '<h1 style="font-size: 20px">AI 답변</h1><p id="answer" style="white-space: pre-wrap"></p></main>';
    window.received = [];
    const source = new EventSource('/bridge/events');
    await new Promise((resolve) => source.addEventListener('open', resolve, { once: true }));
    for (const name of ['ai:chunk', 'ai:done', 'ai:error', 'ai:fallback', 'ai:quota_exceeded']) {
      source.addEventListener(name, (e) => {
        const payload = JSON.parse(e.data);
        window.received.push([name, payload]);
        if (name === 'ai:chunk') document.getElementById('answer').textContent += payload;
      });
    }
  });
}

const received = () => page.evaluate(() => window.received);
const forget = () => page.evaluate(() => (window.received.length = 0));

before(async () => {
  models = await startFakeModelServer({ host: '127.0.0.55', proofread: () => '오늘도 모두 즐겁게 배웠습니다.' });
  program = await startProgram({ env: { OLLAMA_HOST: models.url } });
  browser = await launchBrowser();
  page = await bridgePage(browser, program);
  await page.setViewportSize({ width: 1280, height: 800 });
  await listen(page);
});

after(() => tearDown(page, browser, program, program?.profile, models));

test('a local answer arrives piece by piece, then its proofread final text and the end', async () => {
  const stream = models.queueStream();
  assert.deepEqual(await callFromPage(page, 'GenerateAIStream', 'qwen2.5:1.5b', '', '오늘 수업 소감을 써 주세요'), {
    result: null,
  });
  const request = await stream.started;
  assert.equal(request.keep_alive, '60m');
  assert.equal(request.messages[1].content, '오늘 수업 소감을 써 주세요');

  const pieces = ['오늘은 ', '모두 함께 ', '즐겁게 배웠습니다.'];
  for (const [i, piece] of pieces.entries()) {
    stream.send(piece);
    // Each piece is on the page before the next one leaves the model server.
    await until(async () => (await received()).length === i + 1, `piece ${i + 1}`);
  }
  stream.end();
  await until(async () => (await received()).some(([name]) => name === 'ai:done'), 'the end');

  assert.deepEqual(await received(), [
    ...pieces.map((p) => ['ai:chunk', p]),
    ['ai:chunk', kNotice],
    ['ai:chunk', '\n[최종 교정 완료본]\n오늘도 모두 즐겁게 배웠습니다.\n'],
    ['ai:done', ''],
  ]);
  if (process.env.KESTROWAN_SCREENSHOTS) await page.screenshot({ path: `${process.env.KESTROWAN_SCREENSHOTS}/ai-stream.png` });
});

test('a cancel stops the stream: no later piece and no end', async () => {
  await forget();
  const stream = models.queueStream();
  await callFromPage(page, 'GenerateAIStream', 'qwen2.5:1.5b', '', '긴 글을 써 주세요');
  await stream.started;
  stream.send('첫 문장. ');
  await until(async () => (await received()).length === 1, 'the first piece');

  assert.deepEqual(await callFromPage(page, 'CancelAIGenerate'), { result: null });
  // The program lets go of the model server's reply at once.
  await stream.closed;
  assert.deepEqual(await received(), [['ai:chunk', '첫 문장. ']]);

  // The next stream is heard in full, with nothing of the cancelled one inside it. Its events
  // travel the same ordered event stream after anything the cancelled one said on its way out,
  // so its end is the point by which a straggler would have shown.
  const next = models.queueStream();
  await callFromPage(page, 'GenerateAIStream', 'qwen2.5:1.5b', '', '짧게');
  await next.started;
  next.send('짧은 답.');
  next.end();
  await until(async () => (await received()).some(([name]) => name === 'ai:done'), 'the next end');
  assert.deepEqual(await received(), [
    ['ai:chunk', '첫 문장. '],
    ['ai:chunk', '짧은 답.'],
    ['ai:chunk', kNotice],
    ['ai:chunk', '\n[최종 교정 완료본]\n오늘도 모두 즐겁게 배웠습니다.\n'],
    ['ai:done', ''],
  ]);
});
