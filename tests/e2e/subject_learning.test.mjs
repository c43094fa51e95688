// Subject remarks end to end: a class of three written on the local model, one student's request
// failing and shown in its row but never stored, and the remarks and base sentence back after a
// restart.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { callFromPage, launchBrowser, makeProfile, startProgram, tearDown } from './harness.mjs';
import { loopbackPage, openSidebarPage, signInAtSchool, startFakeSchoolServer } from './fake_school_server.mjs';
import { startFakeModelServer } from './fake_model_server.mjs';

const kSchoolHost = '127.0.0.88';
const kModelHost = '127.0.0.89';
const kTeacher = { id: 'subject@school.test', password: 'pw-subject-1' };
const kBase = '수업에 적극적으로 참여하며 과제를 성실히 수행함.';
const kStudents = [
  ['sl-1', 1, '김하나'],
  ['sl-2', 2, '이둘'],
  ['sl-3', 3, '박셋'],
];
const shots = process.env.KESTROWAN_SCREENSHOTS;

let browser;
let school;
let models;
let writing = 0;
const profile = makeProfile();

async function screenshot(page, name, scrollTo) {
  if (!shots) return;
  if (scrollTo) await page.locator(scrollTo).first().scrollIntoViewIfNeeded();
  await page.screenshot({ path: `${shots}/${name}.png` });
}

// The writing pass of the second student fails; the other writing passes answer in the plain
// style for the page to turn nominal; the page's proofreading and the engine's own correction of
// each answer give back the text they were sent.
const kEngineCorrection = '당신은 문장 교정 전문가입니다.';
const isWriting = (user) => user.startsWith('당신은 학교생활기록부');
const proofread = (user) => {
  if (user.startsWith(kEngineCorrection)) return user.slice(user.indexOf(':\n\n') + 3);
  if (!isWriting(user)) return user.split('[교정 전 원본 문장]:\n')[1].split('\n')[0];
  return `[평어 본문]: ${writing}번째 평어로 발표 내용을 정리합니다.`;
};
const refuse = (user) => isWriting(user) && ++writing === 2;

async function start() {
  return startProgram({ profile, env: { OLLAMA_HOST: `http://${kModelHost}:11434` } });
}

async function openSubjectPage(page) {
  await openSidebarPage(page, '교과학습발달상황', kTeacher.password);
  await page.getByRole('heading', { name: '교과학습발달상황', exact: true }).waitFor();
}

async function signedIn(program, first) {
  const { context, page } = await loopbackPage(browser);
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: program.origin });
  await page.goto(program.launchUrl, { waitUntil: 'domcontentloaded' });
  await signInAtSchool(page, { host: kSchoolHost, ...kTeacher, modeChosen: !first });
  await page.getByRole('button', { name: /학생 관련/ }).click();
  return { context, page };
}

const remark = (page, name) => page.getByLabel(`${name} 교과학습발달상황`);

before(async () => {
  school = await startFakeSchoolServer({
    host: kSchoolHost,
    accounts: { [kTeacher.id]: { password: kTeacher.password, token: 'subject-token' } },
  });
  models = await startFakeModelServer({ host: kModelHost, port: 11434, proofread, refuse });
  browser = await launchBrowser();
});

after(() => tearDown(browser, school, models, profile));

test('a class of three gets its remarks, a failure is shown and not stored, and all is back after a restart', async () => {
  let program = await start();
  let { context, page } = await signedIn(program, true);
  try {
    for (const [id, number, name] of kStudents) {
      const student = { id, number, name, grade: 3, class_num: 2, is_active: true };
      assert.deepEqual(await callFromPage(page, 'InsertLocalStudent', JSON.stringify(student)), { result: null });
    }
    await openSubjectPage(page);
    await page.getByText('저장된 문장 불러옴').waitFor();
    await screenshot(page, 'subject-start');
    await page.getByLabel('기본 문장 1').fill(kBase);
    await page.getByText('총 1개 문장 ·').waitFor();

    page.once('dialog', (dialog) => {
      assert.ok(dialog.message().startsWith('[국어] 3명 교과학습발달상황을 생성합니다.'));
      void dialog.accept();
    });
    await page.getByRole('button', { name: '생성 시작 (3명)' }).click();
    await page.getByText('3명 교과학습발달상황 생성 완료!').waitFor({ timeout: 30000 });
    assert.equal(await remark(page, '김하나').inputValue(), '1번째 평어로 발표 내용을 정리함.');
    assert.match(await remark(page, '이둘').inputValue(), /^\[생성 오류: .+\]$/);
    assert.equal(await remark(page, '박셋').inputValue(), '3번째 평어로 발표 내용을 정리함.');
    await page.locator('tr', { has: remark(page, '이둘') }).getByText('생성 오류', { exact: true }).waitFor();
    await screenshot(page, 'subject-generated', '.subject-summary');

    const prompts = models.requests
      .filter((r) => r.path === '/api/chat')
      .map((r) => ({ model: r.body.model, text: r.body.messages.find((m) => m.role === 'user').content }))
      .filter((p) => !p.text.startsWith(kEngineCorrection));
    assert.equal(prompts.length, 5, 'two passes for each student, one for the failed one');
    assert.ok(prompts.every((p) => p.model === 'qwen2.5:1.5b'));
    const third = prompts[3].text;
    assert.ok(third.includes('(1) 1번째 평어로 발표 내용을 정리함.…'), 'the third student sees the first remark');
    assert.ok(!third.includes('생성 오류'), 'a failure is never quoted as a remark');
    assert.ok(!third.includes('김하나') && !third.includes('박셋'), 'no name reaches the model');

    // The save follows 1.5 s after the last change.
    const expected = JSON.stringify({ 'sl-1': '1번째 평어로 발표 내용을 정리함.', 'sl-3': '3번째 평어로 발표 내용을 정리함.' });
    let stored;
    for (let i = 0; i < 40 && stored?.result !== expected; i++) {
      await page.waitForTimeout(250);
      stored = await callFromPage(page, 'GetSubjectResults', 3, 2, '국어');
    }
    assert.equal(stored.result, expected);
    assert.deepEqual(await callFromPage(page, 'GetSubjectTemplate', 3, 2, '국어'), { result: JSON.stringify([kBase]) });

    await page.getByRole('button', { name: '전체 결과 복사' }).click();
    await page.getByText('전체 결과 복사 완료!').waitFor();
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    assert.equal(copied, `[1번 김하나]\n1번째 평어로 발표 내용을 정리함.\n\n${'─'.repeat(16)}\n\n[3번 박셋]\n3번째 평어로 발표 내용을 정리함.`);
  } finally {
    await context.close().catch(() => {});
    await program.stop();
  }

  program = await start();
  ({ context, page } = await signedIn(program, false));
  try {
    await openSubjectPage(page);
    await page.getByText('저장된 문장 불러옴').waitFor();
    assert.equal(await page.getByLabel('기본 문장 1').inputValue(), kBase);
    assert.equal(await remark(page, '김하나').inputValue(), '1번째 평어로 발표 내용을 정리함.');
    assert.equal(await remark(page, '이둘').inputValue(), '');
    assert.equal(await remark(page, '박셋').inputValue(), '3번째 평어로 발표 내용을 정리함.');
    await page.getByText('2명', { exact: true }).waitFor();
    await screenshot(page, 'subject-restarted', '.subject-table');

    // The NEIS order starts at the first remark and skips nothing: the student without one is named.
    await page.getByRole('button', { name: '나이스 순서 클립보드 OFF' }).click();
    await page.getByText('진행 중 (1/3)').waitFor();
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), '1번째 평어로 발표 내용을 정리함.');
    await page.getByRole('button', { name: '복사 & 다음' }).click();
    await page.getByText('현재: 2번 이둘').waitFor();
    await screenshot(page, 'subject-neis', '.subject-table');
    await page.getByRole('button', { name: '복사 & 다음' }).click();
    await page.getByText('이둘 학생의 문장이 없습니다.').waitFor();
    await page.getByRole('button', { name: '나이스 순서 클립보드 ON' }).click();
    await page.getByText('클립보드 모드 해제').waitFor();

    // The standards dialog opens with focus in its search field and closes with Escape.
    await page.getByRole('button', { name: 'DB에서 불러오기' }).click();
    const dialog = page.getByRole('dialog', { name: '국가교육과정 성취기준 불러오기' });
    await dialog.waitFor();
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), '성취기준 검색');
    await screenshot(page, 'subject-standards');
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });

    // Keyboard: the add-subject field takes Enter.
    await page.getByLabel('과목 추가', { exact: true }).first().focus();
    await page.keyboard.type('독서');
    await page.keyboard.press('Enter');
    await page.getByText('독서 과목을 추가했습니다.').waitFor();
    assert.equal(await page.getByLabel('교과목 선택').inputValue(), '독서');
  } finally {
    await context.close().catch(() => {});
    await program.stop();
  }
});
