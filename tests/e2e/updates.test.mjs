// The updater against a fake update server (found, downloaded, verified, announced; installing
// fails here for want of PowerShell and the program keeps running), the status record's forced
// update, and the school search's test school while NEIS is down.
import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, makeProfile, startProgram, until } from './harness.mjs';
import { loopbackPage } from './fake_school_server.mjs';
import { startFakeUpdateServer } from './fake_update_server.mjs';

const shots = process.env.KESTROWAN_SCREENSHOTS;
const cleanups = [];
after(async () => {
  for (const fn of cleanups.reverse()) await fn();
});

async function scene({ host, status, env = {} }) {
  const server = await startFakeUpdateServer({ host, status });
  const profile = makeProfile();
  const program = await startProgram({ profile, env: { FORCE_SYNC_URL: server.baseUrl, ...env } });
  const browser = await launchBrowser();
  cleanups.push(async () => {
    await browser.close();
    await program.stop();
    await server.close();
    profile.remove();
  });
  return { server, program, browser };
}

test('a newer version is downloaded, verified and offered; installing fails here and the program stays', async () => {
  const { server, program, browser } = await scene({ host: '127.0.0.70' });
  const { page } = await loopbackPage(browser);
  await page.goto(program.launchUrl, { waitUntil: 'domcontentloaded' });
  await page.getByRole('button', { name: '학교용으로 시작' }).waitFor();

  // The start-up run meets the not-yet-published manifest and ends.
  await until(() => program.output().includes('[Updater] 업데이트 서버가 비활성화되어 있습니다 (503)'), 'start-up run');
  server.publish('v1.0.15', 'installer-v1.0.15');
  await page.evaluate(() => fetch('/bridge/call/CheckForUpdateWithDelay', { method: 'POST', body: '[false]' }));

  await page.getByText('새 버전 v1.0.15 다운로드가 완료되었습니다.').waitFor({ timeout: 30000 });
  assert.ok(server.requests.every((r) => r.userAgent === 'kestrowan-orvalen/v1.0.14'));
  if (shots) await page.screenshot({ path: `${shots}/update-ready.png` });

  await page.getByRole('button', { name: '지금 설치 및 재시작' }).click();
  await page.getByText(/^설치 실행 실패: /).waitFor();
  if (shots) await page.screenshot({ path: `${shots}/update-install-failed.png` });
  assert.match(program.output(), /\[Updater\] 업데이터 스크립트 실행 실패: /);
  assert.equal(program.child.exitCode, null, 'the program keeps running');
  assert.equal(await page.getByRole('button', { name: '학교용으로 시작' }).isVisible(), true);
});

test('a forcing status record starts the update check in school mode', async () => {
  const { server, program } = await scene({
    host: '127.0.0.71',
    status: { server_version: '2.0.0', client_action: { orvalen: { mode: 'force-update' } } },
  });
  await until(
    () => program.output().includes('[SystemStatus] 교사앱 강제 업데이트 조건 충족(server_version=2.0.0, min=) — 업데이트 엔진에 위임'),
    'the forced-update line',
  );
  await until(() => server.count('/api/update/derezor/latest') >= 1, 'a manifest request');
});

test('the school sign-up lists the test school for "테스트" while NEIS is down', async () => {
  const { program, browser } = await scene({ host: '127.0.0.72', env: { NEIS_API_BASE_URL: 'http://127.0.0.73:9' } });
  const { page } = await loopbackPage(browser);
  await page.goto(program.launchUrl, { waitUntil: 'domcontentloaded' });
  await page.getByRole('button', { name: '학교용으로 시작' }).click();
  await page.getByRole('button', { name: '회원 가입' }).click();
  await page.getByText('새로운 계정 만들기').waitFor();
  await page.getByPlaceholder('예: 케스트로완초').fill('테스트');
  const results = page.getByRole('listbox', { name: '학교 검색 결과' });
  await results.getByText('케스트로완초등학교').waitFor();
  if (shots) await page.screenshot({ path: `${shots}/school-search-test-school.png` });
});
