// Counselling notes and life records end to end: a note with an AI sentence from the local model
// and an attachment uploaded to the school server through the file dialog, a life record, both
// kept apart after a restart, and the NEIS copy panel putting the stored content on the clipboard.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { callFromPage, launchBrowser, makeProfile, startProgram, tearDown } from './harness.mjs';
import { loopbackPage, openSidebarPage, signInAtSchool, startFakeSchoolServer } from './fake_school_server.mjs';
import { lastUserText, startFakeModelServer } from './fake_model_server.mjs';

const kSchoolHost = '127.0.0.35';
const kModelHost = '127.0.0.36';
const kTeacher = { id: 'counsel@school.test', password: 'pw-counsel-1' };
const kRefineHead = '당신은 문장 교정 전문가입니다.';
const kSentence = '친구와의 갈등을 대화로 원만하게 해결함.';
const shots = process.env.KESTROWAN_SCREENSHOTS;

let browser;
let school;
let models;
const chats = [];
const uploads = [];
const profile = makeProfile();
const answers = join(profile.root, 'dialog_answers.txt');
const photo = join(profile.root, '관찰사진.png');
const memo = join(profile.root, '친구관계 메모.txt');

async function screenshot(page, name) {
  if (shots) await page.screenshot({ path: `${shots}/${name}.png` });
}

// The local model: the first answer carries a lead-in and quotes for the page to clean;
// proofreading gives the text back.
function startLocalModel(host) {
  return startFakeModelServer({
    host,
    port: 11434,
    chat: (request) => {
      const user = lastUserText(request);
      chats.push(user);
      return user.startsWith(kRefineHead) ? user.slice(user.lastIndexOf(':') + 1).trim() : `수정된 문장은: "${kSentence}"`;
    },
  });
}

function uploadRoute(entry) {
  const name = /filename="([^"]*)"/.exec(entry.body)?.[1] ?? '';
  uploads.push({ name, authorization: entry.authorization, body: entry.body });
  return [201, { id: `file-${uploads.length}`, file_name: name, content_type: 'image/png', size: 4 }];
}

async function hasFocus(control) {
  const handle = await control.elementHandle();
  await control.page().waitForFunction((el) => el === document.activeElement, handle, { timeout: 5000 });
}

async function start() {
  return startProgram({ profile, env: { OLLAMA_HOST: `http://${kModelHost}:11434`, KESTROWAN_DIALOG_ANSWERS: answers } });
}

async function openStudentPage(page, label) {
  await openSidebarPage(page, label, kTeacher.password);
}

async function signedIn(program, first) {
  const { context, page } = await loopbackPage(browser);
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: program.origin });
  await page.goto(program.launchUrl, { waitUntil: 'domcontentloaded' });
  if (first) {
    await signInAtSchool(page, { host: kSchoolHost, ...kTeacher });
  } else {
    // The mode is kept: the school sign-in comes straight away.
    await page.getByLabel('서버 접속 주소 (IP)').fill(kSchoolHost);
    await page.getByText('연결됨').waitFor();
    await page.getByLabel('이메일 또는 전화번호').fill(kTeacher.id);
    await page.getByLabel('비밀번호', { exact: true }).fill(kTeacher.password);
    await page.getByRole('button', { name: '로그인', exact: true }).click();
    await page.getByText('안녕하세요, 김교사').waitFor();
  }
  await page.getByRole('button', { name: /학생 관련/ }).click();
  return { context, page };
}

before(async () => {
  school = await startFakeSchoolServer({
    host: kSchoolHost,
    accounts: { [kTeacher.id]: { password: kTeacher.password, token: 'counsel-token' } },
    routes: { 'POST /api/core/files/upload': uploadRoute },
  });
  models = await startLocalModel(kModelHost);
  browser = await launchBrowser();
  writeFileSync(photo, Buffer.from([0x89, 0x50, 0x4e, 0x47]));
  writeFileSync(memo, '메모');
  // One line per dialog: the note's photo, then the life record's memo.
  writeFileSync(answers, `${photo}\n${memo}\n`);
});

after(() => tearDown(browser, school, models, profile));

test('a counselling note and a life record stay apart, and the copy panel copies the stored text', async () => {
  let program = await start();
  let { context, page } = await signedIn(program, true);
  let stored;
  try {
    for (const [id, number, name] of [
      ['st-1', 1, '김하나'],
      ['st-2', 2, '이둘'],
    ]) {
      const student = { id, number, name, grade: 3, class_num: 2, is_active: true };
      assert.deepEqual(await callFromPage(page, 'InsertLocalStudent', JSON.stringify(student)), { result: null });
    }

    // A counselling note: words, the AI sentence on the local model, one attachment.
    await openStudentPage(page, '상담 및 관찰 기록');
    await page.getByText('왼쪽에서 학생을 선택하면 학생별 상담 및 관찰 기록을 확인하고 추가할 수 있습니다.').waitFor();
    await screenshot(page, 'counseling-start');
    // The student list works from the keyboard.
    await page.getByRole('button', { name: /이둘/ }).focus();
    await page.keyboard.press('Enter');
    await page.getByText('아직 누적된 상담 및 관찰 기록이 없습니다.').waitFor();
    await page.getByRole('heading', { name: '이둘 학생 상담 및 관찰 기록' }).waitFor();
    await screenshot(page, 'counseling-keyboard');
    await page.getByRole('button', { name: /김하나/ }).click();
    const addNote = page.getByRole('button', { name: '새 상담 및 관찰 기록 추가' });
    await addNote.focus();
    await page.keyboard.press('Enter');
    const text = page.getByLabel('상담 및 관찰 기록 내용 *');
    await text.fill('친구와 다툼, 대화로 화해');
    await page.getByRole('button', { name: 'AI 문장 생성' }).click();
    await page.getByText('AI가 문장을 성공적으로 생성했습니다.').waitFor();
    assert.equal(await text.inputValue(), kSentence);
    assert.ok(chats[0].includes('[입력 내용]\n친구와 다툼, 대화로 화해\n'), 'the prompt carries the typed words');

    await page.getByRole('button', { name: '파일 올리기' }).click();
    await page.getByText('1개의 파일이 정상적으로 업로드되었습니다.').waitFor();
    assert.equal(uploads.length, 1);
    assert.equal(uploads[0].name, '관찰사진.png');
    assert.equal(uploads[0].authorization, 'Bearer counsel-token');
    await screenshot(page, 'counseling-form');
    // Saved by Enter, the form goes and the focus is back on the button that opened it.
    await page.getByRole('button', { name: '저장하기' }).focus();
    await page.keyboard.press('Enter');
    await page.getByText('상담 및 관찰 기록이(가) 저장되었습니다.').waitFor();
    await hasFocus(addNote);
    await page.getByRole('link', { name: /관찰사진\.png/ }).waitFor();
    await screenshot(page, 'counseling-notes');

    // A life record in the area "교우관계".
    await openStudentPage(page, '생활기록');
    await page.getByRole('button', { name: /김하나/ }).click();
    const addRecord = page.getByRole('button', { name: '새 생활기록(행동특성) 추가' });
    await addRecord.click();
    await page.getByLabel('영역 유형').selectOption('교우관계');
    await page.getByRole('button', { name: '+ 배려심' }).click();
    await page.getByLabel('생활기록(행동특성) 내용 *').fill('배려심이 깊어 친구들을 잘 도와줌.');
    await page.getByRole('button', { name: '파일 올리기' }).click();
    await page.getByText('1개의 파일이 정상적으로 업로드되었습니다.').first().waitFor();
    await page.locator('.counsel-chip').filter({ hasText: '친구관계 메모.txt' }).waitFor();
    await screenshot(page, 'liferecord-form');
    await page.getByRole('button', { name: '저장하기' }).focus();
    await page.keyboard.press('Enter');
    await page.getByText('생활기록(행동특성)이(가) 저장되었습니다.').waitFor();
    await hasFocus(addRecord);

    const records = (await callFromPage(page, 'GetCounselingRecords', 'st-1')).result;
    assert.equal(records.length, 2);
    assert.deepEqual(records.map((r) => r.type).sort(), ['[생활] 교우관계', '학업']);
    stored = records.find((r) => r.type === '[생활] 교우관계');
    const note = records.find((r) => r.type === '학업');
    assert.equal(note.content, `${kSentence}\n\n📎 첨부파일:\n- [관찰사진.png](http://${kSchoolHost}:5200/api/core/files/file-1)`);
    assert.equal(
      stored.content,
      `배려심이 깊어 친구들을 잘 도와줌.\n\n📎 첨부파일:\n- [친구관계 메모.txt](http://${kSchoolHost}:5200/api/core/files/file-2)`,
    );
  } finally {
    await context.close().catch(() => {});
    await program.stop();
  }

  // After a restart each page shows only its own kind of record.
  program = await start();
  ({ context, page } = await signedIn(program, false));
  try {
    await openStudentPage(page, '상담 및 관찰 기록');
    await page.getByRole('button', { name: /김하나/ }).click();
    await page.getByText(kSentence).waitFor();
    assert.equal(await page.getByText('배려심이 깊어 친구들을 잘 도와줌.').count(), 0);

    await openStudentPage(page, '생활기록');
    await page.getByRole('button', { name: /김하나/ }).click();
    const card = page.locator('.counsel-note').filter({ hasText: '배려심이 깊어 친구들을 잘 도와줌.' });
    await card.waitFor();
    assert.equal(await card.locator('.counsel-area').innerText(), '교우관계');
    assert.equal(await page.getByText(kSentence).count(), 0);
    await screenshot(page, 'liferecord-notes');
    // A note's "수정" left with "취소" gives the focus back to that "수정".
    const edit = card.getByRole('button', { name: '수정' });
    await edit.focus();
    await page.keyboard.press('Enter');
    await page.getByRole('button', { name: '취소' }).focus();
    await page.keyboard.press('Enter');
    await page.getByRole('button', { name: '수정하기' }).waitFor({ state: 'detached' });
    await hasFocus(edit);

    // The NEIS copy mode lists the life record; its content button copies exactly what is stored.
    await page.getByRole('button', { name: /나이스 클립보드/ }).first().click();
    const panel = page.getByRole('dialog');
    const row = panel.locator('tr').filter({ hasText: '김하나' });
    await row.waitFor();
    assert.equal(await panel.locator('tbody tr').count(), 1);
    await screenshot(page, 'neis-copy-panel');
    await row.locator('.neis-copy-content').click();
    await page.getByText('[내용] 복사완료').waitFor();
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), stored.content);
    await panel.getByRole('button', { name: /나이스 클립보드 끄기/ }).click();
    await panel.waitFor({ state: 'detached' });
  } finally {
    await context.close().catch(() => {});
    await program.stop();
  }
});
