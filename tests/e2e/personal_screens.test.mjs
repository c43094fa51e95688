// A personal teacher signs up, signs in again after a restart with every record kept, moves to the
// school's server through the adoption wizard with the roster, sees the connection banner come and
// go; another personal account signing in later finds no record of the first.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { bridgePage, callFromPage, launchBrowser, makeProfile, startProgram, tearDown } from './harness.mjs';
import { startFakeSchoolServer } from './fake_school_server.mjs';
import { kVerificationCode, startFakeSyncServer } from './fake_sync_server.mjs';

const kSyncHost = '127.0.0.92';
const kSchoolHost = '127.0.0.93';
const kAllowedHosts = new Set(['127.0.0.1', 'localhost', kSyncHost, kSchoolHost]);
const kMail = 'kim@school.kr';
const kPassword = 'pw-kim-2026';
const kSchoolSignIn = '플러그인 기반 학교 서비스 플랫폼';
const shots = process.env.KESTROWAN_SCREENSHOTS;

async function open(browser, program) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, locale: 'ko-KR' });
  await context.route('**/*', (route) =>
    kAllowedHosts.has(new URL(route.request().url()).hostname) ? route.continue() : route.abort(),
  );
  const page = await context.newPage();
  await page.goto(program.launchUrl, { waitUntil: 'domcontentloaded' });
  return { context, page };
}

async function records(browser, program) {
  const page = await bridgePage(browser, program);
  const students = JSON.parse((await callFromPage(page, 'GetLocalStudents', 0, 0)).result);
  const todos = (await callFromPage(page, 'GetTodos', 'all', 'all')).result ?? [];
  await page.close();
  return { students: students.map((s) => s.name).sort(), todos: todos.map((t) => t.title) };
}

async function shot(page, name) {
  if (shots) await page.screenshot({ path: `${shots}/${name}.png` });
}

// The announcements open a while after every sign-in on a fresh page.
async function closeAnnouncements(page) {
  const dialog = page.getByRole('dialog', { name: '공지사항' });
  await dialog.waitFor({ timeout: 10000 });
  await dialog.getByRole('button', { name: '확인' }).click();
  await dialog.waitFor({ state: 'detached' });
}

async function personalSignIn(page, mail, password) {
  await page.getByText('웹에서 가입한 개인 계정으로도 로그인할 수 있습니다.').or(page.getByText('선생님, 환영합니다.')).waitFor();
  await page.getByLabel('이메일', { exact: true }).fill(mail);
  await page.getByLabel('비밀번호', { exact: true }).fill(password);
  assert.equal(await page.getByLabel('이메일', { exact: true }).inputValue(), mail);
  await page.getByRole('button', { name: '로그인', exact: true }).click();
}

test('personal sign-up, sign-in after a restart, adoption of a school, the banner, and another account', async () => {
  const profile = makeProfile();
  const browser = await launchBrowser();
  const sync = await startFakeSyncServer({
    host: kSyncHost,
    accounts: { 'lee@school.kr': { password: 'pw-lee-2026', name: '이선생', verified: true } },
    announcements: [{ id: 7, level: 'warning', pinned: true, category: '점검', title: '<i>정기 점검</i>', body: '토요일 밤\n<b>두 시간</b>', created_at: '2026-12-10T00:00:00Z' }],
  });
  const schoolAccounts = { [kMail]: { password: kPassword, token: 'school-tok-kim' } };
  const schoolRoutes = {
    'POST /api/users/import-students': () => [200, { total: 2, created: 2, skipped: 0, errors: [] }],
  };
  let school = await startFakeSchoolServer({ host: kSchoolHost, accounts: schoolAccounts, routes: schoolRoutes });
  const env = { FORCE_SYNC_URL: sync.base, ENDPOINTS_METADATA_URL: `${sync.base}/endpoints` };
  let program;
  try {
    // First day: sign-up with the e-mailed code.
    program = await startProgram({ profile, env });
    let { context, page } = await open(browser, program);
    await page.getByRole('region', { name: '개인용' }).getByRole('button', { name: '회원 가입' }).click();
    await page.getByText('웹과 교사앱에서 함께 사용하는 개인 계정을 만듭니다.', { exact: false }).waitFor();
    await page.getByLabel(/^이메일/).fill(kMail);
    await page.getByLabel(/^이름/).fill('김교사');
    await page.getByLabel(/^전화번호/).fill('010-1234-5678');
    await page.getByRole('button', { name: '담임' }).click();
    await page.getByLabel(/^학교명/).fill('테스트');
    await page.getByRole('option').first().click();
    await page.getByText(/학교 코드 /).waitFor();
    await page.getByLabel(/^암호 \*$/).fill(kPassword);
    await page.getByLabel(/^암호 확인/).fill(kPassword);
    await page.getByText('암호가 일치합니다.').waitFor();
    await page.getByLabel(/개인정보 수집·이용에 동의합니다/).check();
    await shot(page, 'personal-signup');
    await page.getByRole('button', { name: '회원 가입' }).click();
    await page.getByLabel('인증 코드').fill(kVerificationCode);
    await shot(page, 'personal-signup-code');
    await page.getByRole('button', { name: '인증 완료 및 로그인' }).click();
    await page.getByText('안녕하세요, 김교사').waitFor();

    // The announcement is text, line breaks kept, never markup.
    const dialog = page.getByRole('dialog', { name: '공지사항' });
    await dialog.waitFor({ timeout: 10000 });
    await dialog.getByText('<i>정기 점검</i>').waitFor();
    assert.equal(await dialog.locator('.ann-body').innerText(), '토요일 밤\n<b>두 시간</b>');
    assert.equal(await dialog.locator('.ann-title i, .ann-body b').count(), 0);
    await shot(page, 'announcements');
    await dialog.getByRole('button', { name: '확인' }).click();

    const bridge = await bridgePage(browser, program);
    for (const [id, name] of [['s1', '가온'], ['s2', '나래']]) {
      const student = { id, number: Number(id.slice(1)), name, grade: 3, class_num: 2, gender: '남', is_active: true };
      assert.deepEqual(await callFromPage(bridge, 'InsertLocalStudent', JSON.stringify(student)), { result: null });
    }
    assert.deepEqual(await callFromPage(bridge, 'SaveTodoItem', '상담 준비', '', 'school', 1), { result: null });
    await bridge.close();
    await context.close();
    await program.stop();

    // Next day: the server confirms the same account again, and nothing is lost.
    program = await startProgram({ profile, env });
    ({ context, page } = await open(browser, program));
    await page.getByText('김교사 선생님, 환영합니다.').waitFor();
    assert.equal(await page.getByLabel('이메일', { exact: true }).inputValue(), kMail);
    await shot(page, 'personal-login');
    await personalSignIn(page, kMail, kPassword);
    await page.getByText('안녕하세요, 김교사').waitFor();
    await closeAnnouncements(page);
    assert.ok(sync.requests.filter((r) => r.path === '/api/personal/login').length >= 1);
    assert.deepEqual(await records(browser, program), { students: ['가온', '나래'], todos: ['상담 준비'] });

    // The school adopts kestrowan: the wizard signs in there and copies the roster.
    await page.getByRole('button', { name: '설정' }).first().click();
    await page.getByRole('heading', { name: '내 프로필' }).waitFor();
    assert.equal(await page.getByLabel('아이디').inputValue(), kMail);
    await page.getByRole('heading', { name: '비밀번호 변경' }).scrollIntoViewIfNeeded();
    await shot(page, 'settings-personal');
    await page.getByRole('button', { name: '시작하기 →' }).click();
    const wizard = page.getByRole('dialog', { name: '학교 도입 · 계정/데이터 통합' });
    await wizard.getByLabel('학교 서버 IP').fill(kSchoolHost);
    await wizard.getByRole('button', { name: '연결 확인' }).click();
    await wizard.getByText('2단계 · 학교 서버에 계정 연결').waitFor();
    assert.equal(await wizard.getByLabel('이메일').inputValue(), kMail);
    await wizard.getByLabel('비밀번호').fill(kPassword);
    await wizard.getByRole('button', { name: '로그인 후 다음' }).click();
    await wizard.getByText('3단계 · 학생 명단 이관').waitFor();
    await wizard.getByRole('cell', { name: '나래' }).waitFor();
    await shot(page, 'wizard-students');
    await wizard.getByRole('button', { name: '학교 서버로 이관' }).click();
    await wizard.getByText('총 2명 · 생성 2명 · 건너뜀 0명').waitFor();
    const imports = school.requests.filter((r) => r.path === '/api/users/import-students');
    assert.equal(imports.length, 1);
    assert.equal(imports[0].authorization, 'Bearer school-tok-kim', 'the school token, never the personal one');
    assert.match(imports[0].body, /filename="students\.xlsx"/);
    await wizard.getByRole('button', { name: '다음 단계 →' }).click();
    await wizard.getByRole('button', { name: '학교용으로 전환하기' }).click();
    await page.getByText(kSchoolSignIn).waitFor();
    assert.deepEqual(await records(browser, program), { students: ['가온', '나래'], todos: ['상담 준비'] });

    // Signed in at school, the banner shows while the server is away and goes when it is back.
    await page.getByLabel('이메일 또는 전화번호').fill(kMail);
    await page.getByLabel('비밀번호', { exact: true }).fill(kPassword);
    await page.getByRole('button', { name: '로그인', exact: true }).click();
    await page.getByText('안녕하세요, 김교사').waitFor();
    const signedInAt = Date.now();
    assert.deepEqual((await records(browser, program)).todos, ['상담 준비']);
    await page.getByRole('button', { name: '설정' }).first().click();
    await page.getByText('김교사 선생님').waitFor();
    await shot(page, 'settings-school');
    await page.getByRole('button', { name: '프로필 사진 변경' }).click();
    await page.getByRole('heading', { name: '내 프로필 수정' }).waitFor();
    assert.equal(await page.getByLabel('이름').inputValue(), '김교사');
    await shot(page, 'profile-page');
    await school.close();
    // The banner stays quiet for its first seconds after sign-in: the scenario is a server gone
    // after those.
    await page.waitForTimeout(Math.max(0, 8500 - (Date.now() - signedInAt)));
    await page.evaluate(() => window.dispatchEvent(new Event('server-offline')));
    const banner = page.getByText('서버 연결 실패. 백그라운드에서 자동 재시도 중입니다.');
    await banner.waitFor({ timeout: 10000 });
    await shot(page, 'connection-banner');
    school = await startFakeSchoolServer({ host: kSchoolHost, accounts: schoolAccounts, routes: schoolRoutes });
    await banner.waitFor({ state: 'detached', timeout: 20000 });
    await context.close();
    await program.stop();

    // Another personal account on this PC: the restored records are not its own.
    program = await startProgram({ profile, env });
    assert.deepEqual((await records(browser, program)).todos, ['상담 준비'], 'the records came back at start');
    ({ context, page } = await open(browser, program));
    await page.getByText(kSchoolSignIn).waitFor();
    await page.getByRole('button', { name: /모드 다시 선택/ }).click();
    await page.getByRole('region', { name: '개인용' }).getByRole('button', { name: '로그인' }).click();
    // The screen fills in the account this PC knows once it has read it; typed over before that,
    // the e-mail would come out as both run together.
    await page.getByText('김교사 선생님, 환영합니다.').waitFor();
    await personalSignIn(page, 'lee@school.kr', 'pw-lee-2026');
    await page.getByText('안녕하세요, 이선생').waitFor();
    assert.deepEqual(await records(browser, program), { students: [], todos: [] });
    await context.close();
  } finally {
    // The school server may have been closed by the test already.
    await tearDown(program, browser, sync, () => school.close().catch(() => {}), profile);
  }
});
