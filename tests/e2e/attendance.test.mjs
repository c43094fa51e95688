// The attendance page against the real program: the class list comes from the school server, a
// registration over a holiday Monday becomes one event of three days, its kind and dates are
// changed in place, and the edited event is still there after a restart.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loopbackPage, signInAtSchool, startSchoolScene } from './fake_school_server.mjs';

const teacher = { host: '127.0.0.45', id: 'park@school.test', password: 'pw-attendance-1' };
const students = [
  { id: 'stu-2', number: 2, name: '이둘', grade: 3, class_num: 2, role: 'student' },
  { id: 'stu-1', number: 1, name: '김하나', grade: 3, class_num: 2, role: 'student' },
  { id: 'stu-9', number: 9, name: '다른반', grade: 3, class_num: 5, role: 'student' },
];
// A day in June of the school year 2026, in Korea.
const kToday = new Date('2026-06-10T10:00:00+09:00');
const shots = process.env.KESTROWAN_SCREENSHOTS;

async function screenshot(page, name) {
  if (shots) await page.screenshot({ path: `${shots}/${name}.png` });
}

// Signs in and opens the attendance page through the sidebar and the password check. The first
// start asks for the mode; a restart remembers it and opens the school sign-in screen itself.
async function openAttendance(browser, program, { first }) {
  const { context, page } = await loopbackPage(browser);
  await page.clock.setFixedTime(kToday);
  await page.goto(program.launchUrl, { waitUntil: 'domcontentloaded' });
  if (first) {
    await signInAtSchool(page, teacher);
  } else {
    await page.getByLabel('서버 접속 주소 (IP)').fill(teacher.host);
    await page.getByText('연결됨').waitFor();
    await page.getByLabel('이메일 또는 전화번호').fill(teacher.id);
    await page.getByLabel('비밀번호', { exact: true }).fill(teacher.password);
    await page.getByRole('button', { name: '로그인', exact: true }).click();
    await page.getByText('안녕하세요, 김교사').waitFor();
  }
  await page.getByRole('button', { name: /학생 관련/ }).click();
  await page.getByText('출결', { exact: true }).click();
  const check = page.getByRole('dialog');
  await check.getByLabel('로그인 비밀번호').fill(teacher.password);
  await check.getByRole('button', { name: '잠금 해제' }).click();
  await check.waitFor({ state: 'detached' });
  await page.getByRole('heading', { name: '월별 출결 현황' }).waitFor();
  return { context, page };
}

test('an absence over a holiday Monday is registered, edited and kept across a restart', async () => {
  const scene = await startSchoolScene(teacher, { students });
  const { browser, school } = scene;
  try {
    let { context, page } = await openAttendance(browser, scene.program, { first: true });
    assert.equal(await page.getByRole('button', { name: '6월' }).getAttribute('aria-pressed'), 'true');
    await page.getByRole('button', { name: '5월' }).click();
    await page.getByText('해당 월에 등록된 출결/결석 내역이 없습니다.').waitFor();

    // The class list of the school server reached the roster: its students are offered.
    await page.getByRole('button', { name: '출결 등록' }).click();
    const dialog = page.getByRole('dialog');
    await dialog.getByRole('button', { name: '2번 이둘' }).waitFor();
    assert.equal(await dialog.getByRole('button', { name: '9번 다른반' }).count(), 0);
    await dialog.getByRole('button', { name: '1번 김하나' }).click();
    await dialog.getByLabel('시작일').fill('2026-05-21');
    await dialog.getByLabel('종료일').fill('2026-05-26');
    await dialog.getByText('총 결석 예상 일수: 3일 (주말/공휴일 제외)').waitFor();
    await dialog.getByPlaceholder('예: 독감, 병원 진료, 개별 체험 등').fill('가족 여행');
    await screenshot(page, 'attendance-register');
    await dialog.getByRole('button', { name: '출결 등록' }).click();
    await page.getByText('3일 치 출결이 정상 등록되었습니다.').waitFor();

    const card = page.getByRole('region', { name: '1번 김하나' });
    await card.getByTitle('날짜 변경').filter({ hasText: '2026-05-21 ~ 2026-05-26' }).waitFor();
    assert.equal(await card.getByLabel('결석 일수').inputValue(), '3');

    // Another kind, then the result report ticked.
    await card.getByLabel('결석 유형').selectOption('교외체험학습');
    await page.getByText('결석 유형이 수정되었습니다.').waitFor();
    await card.getByText('누적: 3일').waitFor();
    await card.getByLabel(/결과보고서 제출/).check();
    await page.waitForFunction(() =>
      [...document.querySelectorAll('label')].some((l) => l.textContent.includes('결과보고서 제출') && l.querySelector('input').checked),
    );
    await screenshot(page, 'attendance-may');

    // New dates: two days, the tick kept.
    await card.getByTitle('날짜 변경').click();
    await dialog.getByText('📅 출결 기록 수정').waitFor();
    assert.equal(await dialog.getByRole('button', { name: '2번 이둘' }).isDisabled(), true);
    await dialog.getByLabel('종료일').fill('2026-05-22');
    await dialog.getByText('총 결석 예상 일수: 2일 (주말/공휴일 제외)').waitFor();
    await dialog.getByText('해당 학생 현재 누적: 3일').waitFor();
    await screenshot(page, 'attendance-edit');
    await dialog.getByRole('button', { name: '수정 완료' }).click();
    await page.getByText('출결 기록이 수정되었습니다.').waitFor();
    await card.getByTitle('날짜 변경').filter({ hasText: '2026-05-21 ~ 2026-05-22' }).waitFor();
    assert.equal(await card.getByLabel('결석 일수').inputValue(), '2');
    assert.equal(await card.getByLabel(/결과보고서 제출/).isChecked(), true);
    await context.close();

    // After a restart the May tab shows the edited event.
    ({ context, page } = await openAttendance(browser, await scene.restart(), { first: false }));
    await page.getByRole('button', { name: '5월' }).click();
    const kept = page.getByRole('region', { name: '1번 김하나' });
    await kept.getByTitle('날짜 변경').filter({ hasText: '2026-05-21 ~ 2026-05-22' }).waitFor();
    assert.equal(await kept.getByLabel('결석 유형').inputValue(), '교외체험학습');
    assert.equal(await kept.getByLabel('비고').inputValue(), '가족 여행');
    assert.equal(await kept.getByLabel(/결과보고서 제출/).isChecked(), true);
    assert.equal(await kept.getByLabel(/신청서 제출/).isChecked(), false);
    assert.equal(await page.locator('.attendance-card').count(), 1);
    await screenshot(page, 'attendance-after-restart');
    await context.close();

    // The page asked the server for the class and nothing of the attendance book left the machine.
    assert.ok(school.requests.some((r) => r.method === 'GET' && r.path === '/api/core/users'));
    for (const r of school.requests) assert.ok(!r.body.includes('가족 여행') && !r.body.includes('2026-05-21'), r.path);
  } finally {
    await scene.close();
  }
});
