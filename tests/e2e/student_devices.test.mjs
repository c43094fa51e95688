// The student-device pages end to end against the fake sync and school servers: the roster page's
// device registration (the roster reaches the sync server as a JSON text with the teacher's token)
// and its parent-consent notice (one card and QR code per student, the copied text without any
// child's code), the settings page's student-web login card, and the plug-in list through the bridge.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { callFromPage, launchBrowser, makeProfile, startProgram, tearDown } from './harness.mjs';
import { loopbackPage, openSidebarPage, signInAtSchool, startFakeSchoolServer } from './fake_school_server.mjs';
import { startFakeSyncServer } from './fake_sync_server.mjs';

const kSyncHost = '127.0.0.156';
const kSchoolHost = '127.0.0.157';
const kTeacher = { id: 'devices@school.test', password: 'pw-devices-1' };
const kToken = 'devices-token';
const kPlugins = [
  { id: 'gatong', name: '가정통신문', group_code: 'class', description: '가정통신문 발송', enabled: true, icon: 'fi-rr-envelope' },
  { id: 'pcinfo', name: 'PC 관리', group_code: 'admin', description: '', enabled: false, icon: '' },
];
const kStudents = [
  { id: 'local_dev_1', number: 1, name: '김하나', grade: 3, class_num: 2, gender: '여', is_active: true },
  { id: 'local_dev_2', number: 2, name: '이 둘', grade: 3, class_num: 2, is_active: true },
  { id: 'local_dev_3', number: 3, name: '박셋', grade: 3, class_num: 2, gender: '남', is_active: true },
];
const shots = process.env.KESTROWAN_SCREENSHOTS;

let browser;
let sync;
let school;
let program;
const profile = makeProfile();

async function screenshot(page, name) {
  if (shots) await page.screenshot({ path: `${shots}/${name}.png` });
}

before(async () => {
  sync = await startFakeSyncServer({ host: kSyncHost });
  school = await startFakeSchoolServer({
    host: kSchoolHost,
    accounts: { [kTeacher.id]: { password: kTeacher.password, token: kToken } },
    routes: {
      'GET /api/core/plugins': () => [200, kPlugins],
      'GET /api/parent/student-links': () => [200, []],
    },
  });
  browser = await launchBrowser();
  program = await startProgram({ profile, env: { FORCE_SYNC_URL: sync.base, ENDPOINTS_METADATA_URL: `${sync.base}/endpoints` } });
});

after(() => tearDown(browser, program, school, sync, profile));

test('device registration, consent notice, login card and the plug-in list of a signed-in teacher', async () => {
  const { context, page, foreign } = await loopbackPage(browser);
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: program.origin });
  await page.goto(program.launchUrl, { waitUntil: 'domcontentloaded' });
  await signInAtSchool(page, { host: kSchoolHost, ...kTeacher });

  const plugins = await callFromPage(page, 'GetPlugins');
  assert.deepEqual(plugins, { result: kPlugins });
  const pluginRequest = school.requests.find((r) => r.path === '/api/core/plugins');
  assert.equal(pluginRequest.authorization, `Bearer ${kToken}`);

  for (const s of kStudents) assert.deepEqual(await callFromPage(page, 'InsertLocalStudent', JSON.stringify(s)), { result: null });
  const roster = JSON.parse((await callFromPage(page, 'GetLocalStudents', 3, 2)).result);

  await page.getByRole('button', { name: /학생 관련/ }).click();
  await openSidebarPage(page, '학생관리', kTeacher.password);
  await page.getByText('박셋').waitFor();

  // Device registration: one session request, the roster as a JSON text with the teacher's token.
  await page.getByRole('button', { name: '학생 기기 등록' }).click();
  const device = page.getByRole('dialog', { name: '학생 기기 등록' });
  await device.getByText('학생 기기 등록 준비 완료 (30분간 유효)').waitFor();
  const qr = device.getByAltText('학생 기기 등록 QR');
  await qr.waitFor();
  assert.ok((await qr.evaluate((img) => img.naturalWidth)) > 0);
  assert.equal(sync.deviceSessions.length, 1);
  const [session] = sync.deviceSessions;
  assert.equal(session.authorization, `Bearer ${kToken}`);
  assert.match(session.body.code, /^[1-9]\d{5}$/);
  assert.equal(typeof session.body.students, 'string');
  assert.deepEqual(
    JSON.parse(session.body.students),
    kStudents.map(({ id, grade, class_num, number, name, gender }) => ({ id, grade, class_num, number, name, gender: gender ?? '' })),
  );
  assert.ok(session.body.school_code);
  assert.ok(session.body.school_name);
  assert.equal(
    await device.getByLabel(`등록 코드 ${session.body.code}`).textContent(),
    `${session.body.code.slice(0, 3)}-${session.body.code.slice(3)}`,
  );
  await screenshot(page, 'student-device-dialog');
  await page.keyboard.press('Tab');
  assert.equal(await device.evaluate((card) => card.contains(document.activeElement)), true);
  await page.keyboard.press('Escape');
  await device.waitFor({ state: 'detached' });

  // The consent notice: a card and a QR code per student; the copied letter carries no code.
  await page.getByRole('button', { name: '동의 안내장 (QR)' }).click();
  const notice = page.getByRole('dialog', { name: '📢 학부모 동의 안내장 일괄 배부' });
  await notice.waitFor();
  assert.equal(await notice.getByRole('listitem').count(), 3);
  for (const img of await notice.getByAltText('학생용 QR').all()) {
    await img.waitFor();
    assert.ok((await img.evaluate((el) => el.complete && el.naturalWidth)) > 0);
  }
  await notice.getByAltText('동의 QR코드').waitFor();
  await screenshot(page, 'parent-consent-notice');
  await notice.getByRole('button', { name: '알리미용 텍스트 복사' }).click();
  await page.getByText('안내장 문구가 복사되었습니다. 학생별 인증코드는 개별 카드로 나누어 주세요.').waitFor();
  const copied = await page.evaluate(() => navigator.clipboard.readText());
  assert.match(copied, /▶ 온라인 동의 주소: .*\/parent\/consent\?school=[^&]+&grade=3&class=2$/);
  for (const s of roster) {
    assert.ok(s.parent_consent_code, 'every stored student has a consent code');
    assert.ok(!copied.includes(s.parent_consent_code));
    assert.ok(!copied.includes(s.name));
  }
  await page.emulateMedia({ media: 'print' });
  await screenshot(page, 'parent-consent-print');
  assert.equal(await notice.getByRole('button', { name: '🖨️ 인쇄 (A4)' }).isVisible(), false);
  assert.equal(await page.locator('#root').isVisible(), false);
  await page.emulateMedia({ media: 'screen' });
  await notice.getByRole('button', { name: '닫기' }).click();
  await notice.waitFor({ state: 'detached' });

  // The settings page's login card, pointing at the resolved student web address.
  await page.getByRole('button', { name: '설정' }).click();
  const card = page.getByRole('region', { name: '학생 기기 등록' });
  await card.waitFor();
  await card.getByText('학생들이 아래 방법으로 웹 학생 서비스에 접속할 수 있습니다.').waitFor();
  const canvas = card.getByRole('img', { name: '학생 로그인 QR 코드' });
  await page.waitForFunction(
    (el) => {
      const data = el.getContext('2d').getImageData(0, 0, el.width, el.height).data;
      for (let i = 0; i < data.length; i += 4) if (data[i] < 128) return true;
      return false;
    },
    await canvas.elementHandle(),
  );
  await card.getByRole('button', { name: '전체 URL 복사' }).click();
  await page.getByText('전체 주소가 복사되었습니다').waitFor();
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), `${sync.base}/student/login`);
  await card.scrollIntoViewIfNeeded();
  await screenshot(page, 'student-web-login-card');
  // The device registration, the PIN status and the plug-in calls went through the program.
  assert.deepEqual(foreign(program.origin), []);
  await context.close();
});
