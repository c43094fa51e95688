// A link in a model answer or in a knowledge document opens outside the program (through the
// system's opener, a stand-in here that records what it was given) and never takes the program's
// page away; a link whose address is unsafe is only text. A picture from outside is never
// fetched and shows its alt text; a data: picture is drawn.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { callFromPage, fakeOpener, launchBrowser, makeProfile, startProgram, tearDown, until } from './harness.mjs';
import { knowledgeAndLinkRoutes, loopbackPage, signInAtSchool, startFakeSchoolServer } from './fake_school_server.mjs';
import { startFakeModelServer } from './fake_model_server.mjs';

const shots = process.env.KESTROWAN_SCREENSHOTS;
const kSchoolHost = '127.0.9.10';
const kModelHost = '127.0.9.11';
// Stands for a public site that would learn who reads a page, and when, from a picture address.
const kPictureHost = '127.0.9.12';
const kPixel = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';

function startPictureSite() {
  const requests = [];
  const server = createServer((req, res) => {
    requests.push(req.url);
    res.writeHead(200, { 'Content-Type': 'image/png' });
    res.end();
  });
  return new Promise((resolve) =>
    server.listen(0, kPictureHost, () =>
      resolve({ requests, url: `http://${kPictureHost}:${server.address().port}`, close: () => new Promise((r) => server.close(r)) }),
    ),
  );
}

// A picture from outside shows its alt text; the data: one beside it is drawn.
async function checkPictures(scope, alt) {
  await scope.getByText(alt, { exact: true }).waitFor();
  assert.equal(await scope.locator(`img[alt="${alt}"]`).count(), 0, 'an outside picture became an image');
  const drawn = scope.locator('img.md-image[alt="점"]').first();
  await drawn.waitFor();
  assert.equal(await drawn.evaluate((img) => img.complete && img.naturalWidth), 1);
}
const teacher = { host: kSchoolHost, id: 'links@school.test', password: 'pw-links-1' };

test('links in answers and documents open outside and the program page stays', async () => {
  const profile = makeProfile();
  const opener = fakeOpener(profile.root);
  const opened = () => opener.opened().map((args) => args.join(' '));
  const state = knowledgeAndLinkRoutes();
  const school = await startFakeSchoolServer({
    host: kSchoolHost,
    accounts: { [teacher.id]: { password: teacher.password, token: 'tok-links' } },
    routes: state.routes,
    aiProxy: () => '## 주제: 안내',
  });
  const models = await startFakeModelServer({ host: kModelHost, models: ['qwen2.5:1.5b', 'nomic-embed-text'], proofread: () => '안내를 확인하세요.' });
  const pictures = await startPictureSite();
  const browser = await launchBrowser();
  const program = await startProgram({ profile, env: { OLLAMA_HOST: models.url, PATH: opener.path } });
  try {
    const { context, page } = await loopbackPage(browser);
    const asked = [];
    page.on('request', (request) => asked.push(request.url()));
    await page.goto(program.launchUrl, { waitUntil: 'domcontentloaded' });
    await signInAtSchool(page, teacher);
    const home = new URL(page.url()).origin;
    assert.equal(home, program.origin);

    // An answer on the dashboard.
    const stream = models.queueStream();
    await page.getByLabel('질문').fill('체험학습 안내는 어디서 보나요?');
    await page.getByLabel('질문').press('Enter');
    await stream.started;
    stream.send('자세한 내용은 [체험학습 안내](https://example.org/trip?a=1&b=2)를 보세요. [다시 불러오기](javascript:location.reload())');
    stream.send(`\n\n![답변 지도](${pictures.url}/pixel.png?who=teacher) ![점](${kPixel})`);
    stream.end();
    const answer = page.locator('.kchat-msg-ai').last();
    await answer.getByText(/^완료 소요 시간: /).waitFor();
    await answer.getByRole('link', { name: '체험학습 안내' }).first().click();
    await until(() => opened().includes('https://example.org/trip?a=1&b=2'), 'the opener to get the answer link');
    assert.equal(await answer.getByRole('link', { name: '다시 불러오기' }).count(), 0);
    await answer.getByText('다시 불러오기').first().click();
    assert.equal(new URL(page.url()).origin, home);
    assert.equal(context.pages().length, 1);
    await answer.getByText('자세한 내용은', { exact: false }).waitFor();
    await checkPictures(answer, '답변 지도');
    if (shots) await answer.screenshot({ path: `${shots}/markdown-pictures-answer.png` });

    // A knowledge document.
    await page.getByRole('button', { name: '업무 관련', exact: true }).click();
    await page.locator('[data-page="knowledge"]').click();
    await page.getByRole('tab', { name: /새 문서 추가/ }).click();
    await page.getByPlaceholder('문서 제목을 입력하세요').fill('체험학습 안내문');
    await page.getByLabel('본문 내용').fill(
      `# 안내\n신청서는 [교육청 누리집](https://example.org/office)에서 받습니다. [빈 주소]()\n\n![문서 지도](${pictures.url}/doc.png) ![점](${kPixel})`,
    );
    await page.getByRole('button', { name: '지식베이스에 등록' }).click();
    await page.getByText('문서가 지식베이스에 등록되었습니다.').waitFor();
    await page.getByRole('button', { name: '체험학습 안내문', exact: true }).click();
    const detail = page.getByRole('dialog');
    await detail.getByRole('link', { name: '교육청 누리집' }).click();
    await until(() => opened().includes('https://example.org/office'), 'the opener to get the document link');
    await detail.getByText('빈 주소').click();
    assert.equal(new URL(page.url()).origin, home);
    assert.equal(context.pages().length, 1);
    await detail.getByText('신청서는', { exact: false }).waitFor();
    await checkPictures(detail, '문서 지도');
    assert.deepEqual(pictures.requests, [], 'the picture site was asked');
    assert.deepEqual(asked.filter((url) => url.startsWith(pictures.url)), []);
    assert.deepEqual(opener.opened(), [['https://example.org/trip?a=1&b=2'], ['https://example.org/office']]);
  } finally {
    await tearDown(browser, program, school, models, pictures, profile);
  }
});

// Pictures pointed at the program's own paths (a prompt-injected answer, a synced document) show
// their alt texts and hold none of the page's few connections to the program: the event stream
// is never asked for by a picture, and the next bound call is answered.
test('pictures of the event stream and of a bound call show their alt texts and the page stays answered', async () => {
  const profile = makeProfile();
  const state = knowledgeAndLinkRoutes();
  const school = await startFakeSchoolServer({
    host: '127.0.9.13',
    accounts: { 'stream@school.test': { password: 'pw-stream-1', token: 'tok-stream' } },
    routes: state.routes,
    aiProxy: () => '## 주제: 안내',
  });
  const models = await startFakeModelServer({ host: '127.0.9.14', models: ['qwen2.5:1.5b', 'nomic-embed-text'], proofread: () => '안내입니다.' });
  const browser = await launchBrowser();
  const program = await startProgram({ profile, env: { OLLAMA_HOST: models.url } });
  const hostile = [...Array(8).keys()].map((i) => `![그림${i}](/bridge/events?i=${i})`).join(' ') + ' ![호출](/bridge/call/GetAPIBase) ![로고](/logo.svg)';
  try {
    const { page } = await loopbackPage(browser);
    const pictures = [];
    page.on('request', (request) => {
      if (request.resourceType() === 'image') pictures.push(new URL(request.url()).pathname);
    });
    await page.goto(program.launchUrl, { waitUntil: 'domcontentloaded' });
    await signInAtSchool(page, { host: '127.0.9.13', id: 'stream@school.test', password: 'pw-stream-1' });
    const check = async (scope) => {
      for (let i = 0; i < 8; i += 1) await scope.getByText(`그림${i}`, { exact: true }).first().waitFor();
      await scope.getByText('호출', { exact: true }).first().waitFor();
      assert.equal(await scope.locator('img[alt^="그림"], img[alt="호출"]').count(), 0);
      const logo = scope.locator('img.md-image[alt="로고"]').first();
      await logo.waitFor();
      await until(() => logo.evaluate((img) => img.complete && img.naturalWidth > 0), 'the logo to be drawn');
      // Answered while the pictures are on screen.
      assert.ok('result' in (await callFromPage(page, 'GetAppVersion')));
    };

    const stream = models.queueStream();
    await page.getByLabel('질문').fill('행사 안내는?');
    await page.getByLabel('질문').press('Enter');
    await stream.started;
    stream.send(`안내입니다. ${hostile}`);
    stream.end();
    const answer = page.locator('.kchat-msg-ai').last();
    await answer.getByText(/^완료 소요 시간: /).waitFor();
    await check(answer);

    await page.getByRole('button', { name: '업무 관련', exact: true }).click();
    await page.locator('[data-page="knowledge"]').click();
    await page.getByRole('tab', { name: /새 문서 추가/ }).click();
    await page.getByPlaceholder('문서 제목을 입력하세요').fill('행사 안내문');
    await page.getByLabel('본문 내용').fill(`# 안내\n${hostile}`);
    await page.getByRole('button', { name: '지식베이스에 등록' }).click();
    await page.getByText('문서가 지식베이스에 등록되었습니다.').waitFor();
    await page.getByRole('button', { name: '행사 안내문', exact: true }).click();
    await check(page.getByRole('dialog'));
    assert.deepEqual([...new Set(pictures)], ['/logo.svg']);
  } finally {
    await tearDown(browser, program, school, models, profile);
  }
});
