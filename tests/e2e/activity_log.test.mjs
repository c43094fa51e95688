// Activity entries written through bound calls appear masked on the activity-log page, behind
// its password check.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { callFromPage, launchBrowser, makeProfile, startProgram, tearDown } from './harness.mjs';
import { loopbackPage, signInAtSchool, startFakeSchoolServer } from './fake_school_server.mjs';

const teacher = { host: '127.0.0.8', id: 'kim@school.test', password: 'pw-activity-1' };
const shots = process.env.KESTROWAN_SCREENSHOTS;

test('the activity-log page shows the entries masked once the password is checked again', async () => {
  const profile = makeProfile();
  const school = await startFakeSchoolServer({
    host: teacher.host,
    accounts: { [teacher.id]: { password: teacher.password, token: 'tok-activity' } },
  });
  const browser = await launchBrowser();
  const program = await startProgram({ profile });
  const { context, page } = await loopbackPage(browser);
  try {
    await page.goto(program.launchUrl, { waitUntil: 'domcontentloaded' });
    for (const entry of [
      ['student.create', 'student', 'stu-000123', '3학년 2반 7번 김철수'],
      ['student.update', 'student', 'stu-000124', '8번 남궁민수 010-1234-5678'],
      ['class.add', 'class', '2026_3_2', '3학년 2반 (homeroom)'],
    ]) {
      assert.deepEqual(await callFromPage(page, 'LogActivity', ...entry), { result: null });
    }

    await signInAtSchool(page, teacher);
    await page.getByRole('button', { name: '활동 기록' }).click();
    await page.getByText('활동 기록 접근 제한').waitFor();
    await page.getByPlaceholder('로그인 비밀번호 입력').fill('not-the-password');
    await page.getByRole('button', { name: '잠금 해제' }).click();
    await page.getByText('비밀번호가 올바르지 않습니다.').waitFor();
    if (shots) await page.screenshot({ path: `${shots}/activitylog-locked.png` });

    await page.getByPlaceholder('로그인 비밀번호 입력').fill(teacher.password);
    await page.getByRole('button', { name: '잠금 해제' }).click();
    await page.getByText('3학년 2반 7번 김*수').waitFor();
    await page.getByText('8번 남**수 010-****-5678').waitFor();
    await page.getByText('20****_2').waitFor();
    if (shots) await page.screenshot({ path: `${shots}/activitylog.png` });
    const body = await page.locator('body').innerText();
    for (const clear of ['김철수', '남궁민수', '1234-5678', 'stu-000123']) assert.ok(!body.includes(clear), clear);

    // The search matches the unmasked detail.
    await page.getByPlaceholder('작업/내용 검색').fill('남궁민수');
    await page.getByText('총 1건 중 1-1건 표시').waitFor();
  } finally {
    await tearDown(context, browser, program, school, profile);
  }
});
