// First start on a new profile: the mode choice, the school choice, and the choice after a restart.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { callFromPage, launchBrowser, makeProfile, startProgram, tearDown } from './harness.mjs';

const kModeChoiceLead = '어떻게 사용하실지 선택해 주세요. 언제든 설정에서 변경할 수 있습니다.';
const kSchoolSignIn = '플러그인 기반 학교 서비스 플랫폼';

let browser;
const profile = makeProfile();
let program;
let operations = [];

// The page loads its icon and text fonts from public sites; tests keep to this machine.
async function loopbackContext() {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, locale: 'ko-KR' });
  await context.route('**/*', (route) => {
    const host = new URL(route.request().url()).hostname;
    return host === '127.0.0.1' || host === 'localhost' ? route.continue() : route.abort();
  });
  return context;
}

async function openProgram(prog) {
  const context = await loopbackContext();
  const page = await context.newPage();
  await page.goto(prog.launchUrl, { waitUntil: 'domcontentloaded' });
  return { context, page };
}

before(async () => {
  browser = await launchBrowser();
  program = await startProgram({ profile });
  const { context, page } = await openProgram(program);
  operations = await page.evaluate(async () => (await fetch('/bridge/operations')).json());
  await context.close();
});

after(() => tearDown(browser, program, profile));

test('the first start shows the mode choice with both cards', async () => {
  const { context, page } = await openProgram(program);
  assert.equal(await page.title(), 'orvalen');
  await page.getByText(kModeChoiceLead).waitFor();
  await page.getByRole('heading', { name: 'kestrowan', level: 1 }).waitFor();
  const personal = page.getByRole('region', { name: '개인용' });
  const school = page.getByRole('region', { name: '학교용' });
  await personal.getByText('추천').waitFor();
  assert.equal(await personal.getByRole('button').count(), 2);
  await personal.getByRole('button', { name: '회원 가입' }).waitFor();
  await personal.getByRole('button', { name: '로그인' }).waitFor();
  await school.getByRole('button', { name: '학교용으로 시작' }).waitFor();
  await page.getByText('모드 변경은 [설정 > 사용 모드] 에서 언제든 다시 선택할 수 있습니다.').waitFor();
  if (process.env.KESTROWAN_SCREENSHOTS) await page.screenshot({ path: `${process.env.KESTROWAN_SCREENSHOTS}/mode-choice.png` });
  await context.close();
});

test('choosing school shows the school sign-in, and the choice survives a restart', async (t) => {
  if (!operations.includes('GetAppMode') || !operations.includes('SetAppMode')) {
    t.skip('needs the mode operations');
    return;
  }
  let { context, page } = await openProgram(program);
  await page.getByRole('button', { name: '학교용으로 시작' }).click();
  await page.getByText(kSchoolSignIn).waitFor();
  assert.deepEqual(await callFromPage(page, 'GetAppMode'), { result: 'school' });
  await context.close();

  await program.stop();
  program = await startProgram({ profile });
  ({ context, page } = await openProgram(program));
  // A new browser context has empty local storage: the choice comes from the settings table.
  await page.getByText(kSchoolSignIn).waitFor();
  assert.equal(await page.evaluate(() => localStorage.getItem('appMode')), 'school');
  assert.equal(await page.getByText(kModeChoiceLead).count(), 0);
  await context.close();
});
