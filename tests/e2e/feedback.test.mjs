// A problem report from the feedback page reaches the administrative web service. Without a
// display the screen cannot be captured: the report goes with an empty screenshot and its logged
// lines end with the capture's failure.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { loopbackPage, signInAtSchool, startSchoolScene } from './fake_school_server.mjs';
import { sendReportFromPage, startFakeAdminWeb } from './fake_admin_web.mjs';

const teacher = { host: '127.0.0.96', id: 'park@school.test', password: 'pw-feedback-1' };
const shots = process.env.KESTROWAN_SCREENSHOTS;

let admin;
let scene;

before(async () => {
  admin = await startFakeAdminWeb({ host: '127.0.0.97' });
  scene = await startSchoolScene(teacher, { env: { ENDPOINTS_METADATA_URL: admin.endpointsUrl } });
});

after(async () => {
  await scene?.close();
  await admin?.close();
});

test('without a display the report goes with an empty screenshot and the failure as its last logged line', async () => {
  const { context, page } = await loopbackPage(scene.browser);
  try {
    await page.goto(scene.program.launchUrl, { waitUntil: 'domcontentloaded' });
    await signInAtSchool(page, teacher);
    await page.locator('.sidebar-item[data-page="feedback"]').click();
    await page.getByLabel('접수 정보').waitFor();
    // The version comes from the program, not the placeholder.
    await page.waitForFunction(() => !document.querySelector('#feedback-info')?.value.includes('버전 확인 중'));
    if (shots) await page.screenshot({ path: `${shots}/feedback.png` });

    // Keyboard order: title, text, the capture tick box.
    await page.getByLabel('제목').focus();
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'feedback-message');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('type')), 'checkbox');
    if (shots) await page.screenshot({ path: `${shots}/feedback-focus.png` });

    const notice = await sendReportFromPage(page, { title: '저장이 안 됩니다', message: '출결 저장을 누르면\n아무 반응이 없습니다.' });
    assert.equal(notice, '접수되었습니다. 확인 후 반영하겠습니다.');
    assert.equal(admin.reports.length, 1);
    const { headers, body } = admin.reports[0];
    assert.equal(headers['content-type'], 'application/json');
    assert.equal(headers.cookie, undefined);
    assert.equal(body.report_type, 'bug');
    assert.equal(body.title, '저장이 안 됩니다');
    assert.equal(body.message, '출결 저장을 누르면\n아무 반응이 없습니다.');
    assert.equal(body.contact_name, '김교사');
    assert.equal(body.user_mode, 'school');
    assert.match(body.app_version, /./);
    assert.equal(body.device_info.screenshot, '');
    assert.match(
      body.device_info.logs,
      /\d{4}\/\d\d\/\d\d \d\d:\d\d:\d\d \[Feedback\] Screenshot capture failed: no display: DISPLAY is not set\n$/,
    );
    // The form is empty again for the next report.
    assert.equal(await page.getByLabel('제목').inputValue(), '');
    if (shots) await page.screenshot({ path: `${shots}/feedback-sent.png` });
  } finally {
    await context.close();
  }
});

test("the service's error text is shown and the form kept", async () => {
  admin.reply = { status: 429, body: { error: '오늘 접수 한도를 넘었습니다. 내일 다시 시도해 주세요.' } };
  const { context, page } = await loopbackPage(scene.browser);
  try {
    await page.goto(scene.program.launchUrl, { waitUntil: 'domcontentloaded' });
    await signInAtSchool(page, { ...teacher, modeChosen: true });
    const notice = await sendReportFromPage(page, { title: '두 번째', message: '내용', attachScreenshot: false });
    assert.equal(notice, '오늘 접수 한도를 넘었습니다. 내일 다시 시도해 주세요.');
    assert.equal(await page.getByLabel('제목').inputValue(), '두 번째');
    assert.equal(await page.getByRole('button', { name: '접수하기' }).isEnabled(), true);
    if (shots) await page.screenshot({ path: `${shots}/feedback-error.png` });
  } finally {
    admin.reply = { status: 201, body: { ok: true } };
    await context.close();
  }
});
