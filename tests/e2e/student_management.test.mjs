// The student management page end to end: the registration template saved through the save
// dialog, filled in here with SheetJS, imported into the roster and its writes replayed to the
// school server; a second workbook that leaves a student out asks before deleting.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import XLSX from 'xlsx';
import { callFromPage, launchBrowser, makeProfile, startProgram, tearDown, until } from './harness.mjs';
import { loopbackPage, openSidebarPage, signInAtSchool, startFakeSchoolServer } from './fake_school_server.mjs';

const kSchoolHost = '127.0.0.84';
const kTeacher = { id: 'roster@school.test', password: 'pw-roster-1' };
const kDeletionQuestion =
  '엑셀에 없는 학생 1명이 삭제되며, 이 학생들의 출결·상담·의견·평가 기록도 함께 삭제됩니다.\n\n계속 진행하시겠습니까?';
const shots = process.env.KESTROWAN_SCREENSHOTS;

let browser;
let school;
let program;
const profile = makeProfile();
const answers = join(profile.root, 'dialog_answers.txt');
const saved = join(profile.root, '내려받은 양식.xlsx');
const filled = join(profile.root, 'filled.xlsx');
const shorter = join(profile.root, 'shorter.xlsx');

async function screenshot(page, name) {
  if (shots) await page.screenshot({ path: `${shots}/${name}.png` });
}

async function localClass(page) {
  const { result } = await callFromPage(page, 'GetLocalStudents', 3, 2);
  return JSON.parse(result);
}

before(async () => {
  school = await startFakeSchoolServer({
    host: kSchoolHost,
    accounts: { [kTeacher.id]: { password: kTeacher.password, token: 'roster-token' } },
    routes: {
      'GET /api/core/plugins': () => [200, []],
      'GET /api/parent/student-links': () => [200, []],
    },
  });
  browser = await launchBrowser();
  writeFileSync(answers, `${saved}\n`);
  program = await startProgram({ profile, env: { KESTROWAN_DIALOG_ANSWERS: answers } });
});

after(() => tearDown(browser, program, school, profile));

test('a teacher saves the template, imports it filled in, and a shorter workbook asks before deleting', async () => {
  const { page } = await loopbackPage(browser);
  const questions = [];
  let answer = true;
  page.on('dialog', async (dialog) => {
    questions.push(dialog.message());
    await (answer ? dialog.accept() : dialog.dismiss());
  });
  await page.goto(program.launchUrl, { waitUntil: 'domcontentloaded' });
  await signInAtSchool(page, { host: kSchoolHost, ...kTeacher });
  await page.getByRole('button', { name: /학생 관련/ }).click();
  await openSidebarPage(page, '학생관리', kTeacher.password);
  await page.getByText('등록된 학생이 없습니다.').waitFor();
  await screenshot(page, 'studentmgmt-empty');

  // The add dialog from the keyboard: Enter opens it on the name field, Escape closes it.
  await page.getByRole('button', { name: '학생 1명 추가' }).focus();
  await page.keyboard.press('Enter');
  const add = page.getByRole('dialog', { name: '학생 추가' });
  await add.waitFor();
  assert.equal(await add.getByPlaceholder('학생 이름').evaluate((el) => el === document.activeElement), true);
  await screenshot(page, 'studentmgmt-add-dialog');
  await page.keyboard.press('Escape');
  await add.waitFor({ state: 'detached' });

  // The template, through the (scripted) save dialog.
  await page.getByRole('button', { name: '등록 양식' }).click();
  await page.getByText('다운로드 완료').waitFor();
  assert.ok(existsSync(saved));
  const book = XLSX.read(readFileSync(saved));
  assert.deepEqual(book.SheetNames, ['학생등록양식']);
  const sheet = book.Sheets['학생등록양식'];
  XLSX.utils.sheet_add_aoa(
    sheet,
    [
      [3, 2, 1, '김하나', '여', '010-1111-2222', ''],
      [3, 2, 2, '이둘', '남', '010-3333-4444', ''],
    ],
    { origin: 'A2' },
  );
  XLSX.writeFile(book, filled);

  await page.locator('[data-testid="roster-workbook"]').setInputFiles(filled);
  await page.getByText('총 3명 중 2명 등록 완료 / 1명 건너뜀').waitFor();
  await page.getByText('엑셀 업로드 완료 — 1개 반, 신규 2 / 갱신 0명').waitFor();
  await page.getByRole('cell', { name: '이둘', exact: true }).waitFor();
  assert.deepEqual(questions, [], 'nothing to ask: no queued writes and no one to delete');
  await page.getByText('3학년 2반 · 담임').waitFor();
  await screenshot(page, 'studentmgmt-imported');

  const students = await localClass(page);
  assert.deepEqual(
    students.map((s) => [s.number, s.name, s.gender, s.parent_phone]),
    [
      [1, '김하나', '여', '010-1111-2222'],
      [2, '이둘', '남', '010-3333-4444'],
    ],
  );
  assert.ok(students.every((s) => /^\d{6}$/.test(s.parent_consent_code)));

  // Both adds go to the school server through the write queue.
  const adds = () => school.requests.filter((r) => r.method === 'POST' && r.path === '/api/core/users/add-student');
  await until(() => adds().length >= 2, 'the queued adds to reach the school server', 45000);
  assert.deepEqual(adds().map((r) => JSON.parse(r.body).name).sort(), ['김하나', '이둘']);
  assert.ok(adds().every((r) => r.authorization === 'Bearer roster-token'));
  await until(async () => (await callFromPage(page, 'GetQueueLength')).result === 0, 'the queue to empty', 10000);

  // A workbook without 이둘: the question comes first, and declining keeps the class as it was.
  const shortBook = XLSX.utils.book_new();
  XLSX.utils.book_append_sheet(shortBook, XLSX.utils.aoa_to_sheet([['학년', '반', '번호', '성명'], [3, 2, 1, '김하나']]), '명단');
  XLSX.writeFile(shortBook, shorter);
  answer = false;
  await page.locator('[data-testid="roster-workbook"]').setInputFiles(shorter);
  await until(() => questions.length === 1, 'the deletion question', 10000);
  assert.equal(questions[0], kDeletionQuestion);
  await page.getByRole('button', { name: '엑셀로 학생 등록' }).waitFor();
  assert.equal((await localClass(page)).length, 2);

  answer = true;
  await page.locator('[data-testid="roster-workbook"]').setInputFiles(shorter);
  await page.getByText('엑셀에 없는 1명은 반별로 정리되었습니다.').waitFor();
  assert.deepEqual(questions, [kDeletionQuestion, kDeletionQuestion]);
  await page.getByRole('cell', { name: '이둘', exact: true }).waitFor({ state: 'detached' });
  assert.deepEqual((await localClass(page)).map((s) => s.name), ['김하나']);
  await screenshot(page, 'studentmgmt-after-delete');
  await page.context().close();
});
