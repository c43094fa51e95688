// On a virtual X display the report carries a PNG of the primary screen, captured in memory. Run
// without a display, this file runs itself again under xvfb-run with a screen of its own.
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { loopbackPage, signInAtSchool, startSchoolScene } from './fake_school_server.mjs';
import { sendReportFromPage, startFakeAdminWeb } from './fake_admin_web.mjs';

const teacher = { host: '127.0.0.98', id: 'choi@school.test', password: 'pw-feedback-2' };
const screen = { width: 1280, height: 800 };

// The width and height of a PNG's header chunk.
function pngSize(dataUrl) {
  const prefix = 'data:image/png;base64,';
  assert.ok(dataUrl.startsWith(prefix), dataUrl.slice(0, 40));
  const bytes = Buffer.from(dataUrl.slice(prefix.length), 'base64');
  assert.deepEqual([...bytes.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  assert.equal(bytes.subarray(12, 16).toString('latin1'), 'IHDR');
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}

if (!process.env.DISPLAY) {
  test('under xvfb-run', () => {
    // The inner run reports in plain text, not to this runner.
    const { NODE_TEST_CONTEXT, ...env } = process.env;
    const run = spawnSync(
      'xvfb-run',
      ['-a', '-s', `-screen 0 ${screen.width}x${screen.height}x24 -nolisten tcp`, process.execPath, '--test', fileURLToPath(import.meta.url)],
      { encoding: 'utf8', timeout: 180000, env },
    );
    assert.equal(run.status, 0, `${run.stdout}\n${run.stderr}`);
    assert.match(run.stdout, /# pass 1\b/);
  });
} else {
  let admin;
  let scene;

  before(async () => {
    admin = await startFakeAdminWeb({ host: '127.0.0.99' });
    scene = await startSchoolScene(teacher, {
      env: { ENDPOINTS_METADATA_URL: admin.endpointsUrl, DISPLAY: process.env.DISPLAY, XAUTHORITY: process.env.XAUTHORITY ?? '' },
    });
  });

  after(async () => {
    await scene?.close();
    await admin?.close();
  });

  test('the report carries the primary screen as a PNG data address; unticked, it carries none', async () => {
    const { context, page } = await loopbackPage(scene.browser);
    try {
      await page.goto(scene.program.launchUrl, { waitUntil: 'domcontentloaded' });
      await signInAtSchool(page, teacher);
      assert.equal(await sendReportFromPage(page, { title: '화면 오류', message: '표가 깨집니다.' }), '접수되었습니다. 확인 후 반영하겠습니다.');
      assert.equal(admin.reports.length, 1);
      const first = admin.reports[0].body.device_info;
      assert.deepEqual(pngSize(first.screenshot), screen);
      assert.doesNotMatch(first.logs, /Screenshot capture failed/);

      await page.locator('[data-sonner-toast]').first().waitFor({ state: 'detached', timeout: 10000 }).catch(() => {});
      await sendReportFromPage(page, { title: '두 번째', message: '캡처 없이', attachScreenshot: false });
      assert.equal(admin.reports.length, 2);
      const second = admin.reports[1].body.device_info;
      assert.equal(second.screenshot, '');
      assert.match(second.logs, /\d{4}\/\d\d\/\d\d \d\d:\d\d:\d\d /);
      assert.equal(scene.program.output().includes('Screenshot capture failed'), false);
    } finally {
      await context.close();
    }
  });
}
