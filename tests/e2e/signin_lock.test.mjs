// School sign-in through the real screen against a fake school server, the idle lock after a
// one-minute time-out on a fake page clock, and unlocking with the sign-in password.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { callFromPage, launchBrowser, makeProfile, startProgram, tearDown } from './harness.mjs';
import { loopbackPage as loopbackContext, startFakeSchoolServer } from './fake_school_server.mjs';

// The pages reach the school server at port 5200 of the host the teacher types.
const kSchoolHost = '127.0.0.7';
const kSchoolPort = 5200;
const kTeacher = { id: 'kim@school.test', password: 'pw-secret-1' };
const shots = process.env.KESTROWAN_SCREENSHOTS;

let browser;
let program;
let school;
const profile = makeProfile();
// The sign-in requests the school server received, oldest first.
const logins = () =>
  school.requests.filter((r) => r.path === '/api/auth/login' && r.method === 'POST').map((r) => JSON.parse(r.body));

function loopbackPage() {
  return loopbackContext(browser);
}

async function screenshot(page, name) {
  if (shots) await page.screenshot({ path: `${shots}/${name}.png` });
}

before(async () => {
  school = await startFakeSchoolServer({
    host: kSchoolHost,
    port: kSchoolPort,
    accounts: { [kTeacher.id]: { password: kTeacher.password, token: 'school-token-1' } },
  });
  browser = await launchBrowser();
  program = await startProgram({ profile });
});

after(() => tearDown(browser, program, school, profile));

test('signs in at school, locks after a minute without input and unlocks with the password', async () => {
  const { context, page } = await loopbackPage();
  try {
    await page.clock.install();
    await page.goto(program.launchUrl, { waitUntil: 'domcontentloaded' });
    await page.getByRole('button', { name: '학교용으로 시작' }).click();
    await page.getByText('플러그인 기반 학교 서비스 플랫폼').waitFor();

    await page.getByLabel('서버 접속 주소 (IP)').fill(kSchoolHost);
    await page.getByText('연결됨').waitFor();
    assert.equal(await page.evaluate(() => localStorage.getItem('serverIP')), kSchoolHost);

    await page.getByRole('button', { name: '회원 가입' }).click();
    await page.getByText('새로운 계정 만들기').waitFor();
    await screenshot(page, 'school-signup');
    await page.getByRole('button', { name: '로그인하기' }).click();

    // A wrong password is refused with the server's own text and stays on the screen.
    await page.getByLabel('이메일 또는 전화번호').fill(kTeacher.id);
    await page.getByLabel('비밀번호', { exact: true }).fill('wrong-password');
    await page.getByRole('button', { name: '로그인', exact: true }).click();
    await page.getByText('아이디 또는 비밀번호가 올바르지 않습니다').waitFor();

    await page.getByLabel('비밀번호', { exact: true }).fill(kTeacher.password);
    await screenshot(page, 'school-signin');
    await page.getByRole('button', { name: '로그인', exact: true }).click();
    await page.getByText('안녕하세요, 김교사').waitFor();
    assert.deepEqual(logins().at(-1), { login_id: kTeacher.id, password: kTeacher.password });
    assert.equal(await page.evaluate(() => localStorage.getItem('lastLoginIdentifier')), kTeacher.id);
    const stored = await page.evaluate(() => JSON.stringify({ ...localStorage }));
    assert.ok(!stored.includes(kTeacher.password), 'no password in local storage');

    // The settings page stores a new time-out and says so.
    await page.getByRole('button', { name: '설정' }).click();
    await page.getByRole('heading', { name: '보안 및 개인정보' }).waitFor();
    await screenshot(page, 'settings');
    await page.getByRole('radio', { name: '5분' }).check();
    await page.getByText('화면 잠금 시간이 5분으로 변경되었습니다.').waitFor();
    assert.deepEqual(await callFromPage(page, 'GetLockTimeout'), { result: 5 });
    await screenshot(page, 'settings-lock-timeout');

    // A one-minute time-out reaches the frame through "lock_timeout_changed".
    assert.deepEqual(await callFromPage(page, 'SetLockTimeout', 1), { result: null });
    await page.waitForTimeout(500);
    await page.clock.fastForward('00:59');
    assert.equal(await page.getByText('화면이 잠겼습니다').count(), 0);
    await page.clock.fastForward('00:02');
    await page.getByText('화면이 잠겼습니다').waitFor();
    await page.getByText('1분 동안 작업이 없어 다시 인증해야 합니다.').waitFor();
    await screenshot(page, 'lock');

    // Input over the lock does not unlock; a wrong password keeps it.
    await page.mouse.move(200, 200);
    await page.mouse.move(400, 300);
    const lock = page.getByRole('dialog');
    await lock.getByLabel('로그인 비밀번호').fill('wrong-password');
    await lock.getByRole('button', { name: '잠금 해제' }).click();
    await lock.getByText('비밀번호가 올바르지 않습니다.').waitFor();

    await lock.getByLabel('로그인 비밀번호').fill(kTeacher.password);
    await lock.getByRole('button', { name: '잠금 해제' }).click();
    await lock.waitFor({ state: 'detached' });
    assert.deepEqual(logins().at(-1), { login_id: kTeacher.id, password: kTeacher.password });

    // The passed check renews the grant: a student page opens without asking again.
    await page.getByRole('button', { name: /학생 관련/ }).click();
    await page.getByText('학생관리', { exact: true }).click();
    await page.getByRole('heading', { name: '학생관리', level: 1 }).waitFor();
    assert.equal(await page.getByRole('dialog').count(), 0);
  } finally {
    await context.close();
  }
});
