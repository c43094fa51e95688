// Behaviour and overall opinions end to end: a class of three drafted on a fake local model, a
// second run archiving the first drafts, both kept across a restart, and the history dialog
// restoring a first draft while archiving the second; a late draft landing while the teacher
// types, and a run driven from the keyboard.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { callFromPage, launchBrowser, makeProfile, startProgram, tearDown } from './harness.mjs';
import { loopbackPage, signInAtSchool, startFakeSchoolServer } from './fake_school_server.mjs';
import { startFakeModelServer } from './fake_model_server.mjs';

const kSchoolHost = '127.0.0.80';
const kModelHost = '127.0.0.81';
const kTeacher = { host: kSchoolHost, id: 'opinion@school.test', password: 'pw-opinion-1' };
const kStudents = [
  { id: 'op-1', number: 1, name: '김하나', grade: 3, class_num: 2, gender: '여', is_active: true },
  { id: 'op-2', number: 2, name: '이둘', grade: 3, class_num: 2, gender: '남', is_active: true },
  { id: 'op-3', number: 3, name: '박셋', grade: 3, class_num: 2, gender: '여', is_active: true },
];
const kProofreadHead = '당신은 문장 교정 전문가입니다.';
const shots = process.env.KESTROWAN_SCREENSHOTS;

let browser;
let school;
let model;
const drafts = [];

async function screenshot(page, name) {
  if (shots) await page.screenshot({ path: `${shots}/${name}.png` });
}

// The draft of a student names the run and the student's number; proofreading gives it back.
function answer(user) {
  if (user.startsWith(kProofreadHead)) return user.slice(user.indexOf('\n\n') + 2);
  drafts.push(user);
  const number = /\[(\d+)번 /.exec(user)?.[1] ?? '?';
  const round = drafts.filter((d) => d.includes(`[${number}번 `)).length;
  return `이 학생은 ${round}차 초안 ${number}번으로 성실함.`;
}
const draft = (round, number) => `${round}차 초안 ${number}번으로 성실함.`;

before(async () => {
  school = await startFakeSchoolServer({
    host: kSchoolHost,
    accounts: { [kTeacher.id]: { password: kTeacher.password, token: 'tok-opinion' } },
    students: kStudents,
  });
  model = await startFakeModelServer({ host: kModelHost, port: 11434, proofread: answer });
  browser = await launchBrowser();
});

after(() => tearDown(browser, school, model));

async function openOpinionPage(program, { seed = false } = {}) {
  const { context, page } = await loopbackPage(browser);
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: program.origin });
  await page.goto(program.launchUrl, { waitUntil: 'commit' });
  await page.goto(`${program.origin}/bridge/operations`);
  if (seed) {
    assert.deepEqual(await callFromPage(page, 'SyncLocalStudentsConfig', 3, 2, JSON.stringify(kStudents)), { result: null });
    assert.deepEqual(
      await callFromPage(page, 'SaveCounselingRecord', 'op-1', '2026-04-10T00:00:00.000Z', '[생활] 교우관계', '친구를 잘 도와줌'),
      { result: null },
    );
    assert.deepEqual(await callFromPage(page, 'SaveCurriculumEvaluation', 'op-2', '수학', '서술형 평가', '상', 95, '풀이가 정확함'), {
      result: null,
    });
  }
  await page.goto(`${program.origin}/`, { waitUntil: 'domcontentloaded' });
  await signInAtSchool(page, { ...kTeacher, modeChosen: !seed });
  const group = page.getByRole('button', { name: /학생 관련/ });
  if ((await group.getAttribute('aria-expanded')) !== 'true') await group.click();
  await page.locator('.sidebar-item[data-page="behavior-opinion"]').click();
  const check = page.getByRole('dialog');
  await check.getByLabel('로그인 비밀번호').fill(kTeacher.password);
  await check.getByRole('button', { name: '잠금 해제' }).click();
  await check.waitFor({ state: 'detached' });
  await page.getByRole('heading', { name: '행동특성 및 종합의견 관리' }).waitFor();
  await page.getByLabel('박셋').waitFor();
  return { context, page };
}

// One drafting run of the class, ended when the model has been asked `drafted` times in all and
// the drafting button is back (the closing notice of an earlier run may still be showing).
async function runBatch(page, drafted) {
  page.once('dialog', (d) => d.accept());
  const button = page.getByRole('button', { name: '✨ AI 일괄 자동 생성' });
  await button.click();
  for (let i = 0; i < 300 && drafts.length < drafted; i++) await page.waitForTimeout(100);
  assert.equal(drafts.length, drafted);
  await button.waitFor();
  await page.getByText('학생들 행동특성 자동 완성이 종료되었습니다!').first().waitFor();
}

const boxValues = (page) => Promise.all(kStudents.map((s) => page.getByLabel(s.name, { exact: true }).inputValue()));
const history = async (page, id) => ((await callFromPage(page, 'GetOpinionHistories', id)).result ?? []).map((h) => h.content);

test('two class drafts, a restart and a restore from the history', async () => {
  const profile = makeProfile();
  const env = { OLLAMA_HOST: `${kModelHost}:11434` };
  let program = await startProgram({ profile, env });
  try {
    let { context, page } = await openOpinionPage(program, { seed: true });
    await screenshot(page, 'opinion-start');
    // The first request is held until the progress has been seen.
    const release = await holdNextDraft(page);
    const run = runBatch(page, 3);
    await page.getByText('실시간 개별 생성 중... (1/3 - 김하나)').waitFor();
    await page.getByRole('button', { name: '취소' }).waitFor();
    await screenshot(page, 'opinion-drafting');
    release();
    await run;
    assert.deepEqual(await boxValues(page), [draft(1, 1), draft(1, 2), draft(1, 3)]);
    assert.match(drafts[0], /\[1번 김하나 학생\]\n- 상담 기록: 없음\n- 생활 기록 \(행동특성 영역 최우선 반영 요망\): 2026-04-10 \[교우관계\] 내용: 친구를 잘 도와줌\n/);
    assert.match(drafts[1], /- 평가 기록 \(종합의견 영역 최우선 반영 요망\): \[서술형 평가\] 수학 95점 - 풀이가 정확함\n/);
    assert.deepEqual(await history(page, 'op-1'), [], 'nothing to archive before the first draft');
    // The page refreshed the class from the school server.
    assert.ok(school.requests.some((r) => r.method === 'GET' && r.path === '/api/core/users'));
    await screenshot(page, 'opinion-first-batch');

    await runBatch(page, 6);
    assert.deepEqual(await boxValues(page), [draft(2, 1), draft(2, 2), draft(2, 3)]);
    for (const s of kStudents) assert.deepEqual(await history(page, s.id), [draft(1, s.number)]);
    await context.close();
    await program.stop();

    program = await startProgram({ profile, env });
    ({ context, page } = await openOpinionPage(program));
    await page.waitForFunction(() => document.querySelector('textarea')?.value !== '');
    assert.deepEqual(await boxValues(page), [draft(2, 1), draft(2, 2), draft(2, 3)]);

    // The history dialog, from the keyboard: open, restore the first draft.
    const row = page.locator('.opinion-row').filter({ hasText: '김하나' });
    await row.getByRole('button', { name: /작성 히스토리/ }).focus();
    await page.keyboard.press('Enter');
    const dialog = page.getByRole('dialog', { name: '김하나 학생 작성 히스토리' });
    await dialog.getByText(draft(1, 1)).waitFor();
    await screenshot(page, 'opinion-history');
    page.once('dialog', (d) => d.accept());
    await dialog.getByRole('button', { name: '이 기록으로 복구' }).click();
    await page.getByText('선택한 이전 기록으로 복구되었습니다.').waitFor();
    await dialog.waitFor({ state: 'detached' });
    assert.equal(await page.getByLabel('김하나', { exact: true }).inputValue(), draft(1, 1));
    assert.deepEqual(await history(page, 'op-1'), [draft(2, 1), draft(1, 1)]);
    const current = (await callFromPage(page, 'GetOpinionRecords')).result.find((o) => o.student_id === 'op-1');
    assert.equal(current.content, draft(1, 1));

    // The NEIS copy mode copies the saved text.
    await page.getByRole('button', { name: '📋 나이스 자동 클립보드 OFF' }).click();
    await page.getByRole('button', { name: '클릭하여 복사하기 (이둘)' }).click();
    await page.getByText('[이둘] 복사 완료! 나이스 창에 붙여넣으세요.').waitFor();
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), draft(2, 2));
    await screenshot(page, 'opinion-clipboard');
    await page.getByRole('button', { name: '📋 나이스 자동 클립보드 ON' }).click();
    assert.doesNotMatch(program.output(), /성실함|친구를 잘 도와줌/, 'no record text on the console');
    await context.close();
  } finally {
    await tearDown(program, profile);
  }
});

// Holds the page's next model call until the returned release is called.
async function holdNextDraft(page) {
  let release;
  const held = new Promise((r) => (release = r));
  await page.route('**/bridge/call/GenerateAISyncTiered', async (route) => {
    await held;
    await route.continue();
  }, { times: 1 });
  return release;
}

const focused = (page) => page.evaluate(() => document.activeElement?.id || document.activeElement?.textContent?.trim() || document.activeElement?.tagName);
const stored = async (page, id) => (await callFromPage(page, 'GetOpinionRecords')).result?.find((o) => o.student_id === id)?.content;

test('a late draft never takes the box the teacher types in, and the keyboard follows the run', async () => {
  const profile = makeProfile();
  const program = await startProgram({ profile, env: { OLLAMA_HOST: `${kModelHost}:11434` } });
  try {
    const { context, page } = await openOpinionPage(program, { seed: true });
    const start = page.getByRole('button', { name: '✨ AI 일괄 자동 생성' });
    const asked = drafts.length;

    // Started from the keyboard, the focus waits on 취소.
    let release = await holdNextDraft(page);
    page.once('dialog', (d) => d.accept());
    await start.focus();
    await page.keyboard.press('Enter');
    await page.getByText('실시간 개별 생성 중... (1/3 - 김하나)').waitFor();
    assert.equal(await focused(page), '취소');

    // The teacher writes in 김하나's box while her draft is on its way.
    const mine = page.getByLabel('김하나', { exact: true });
    await mine.focus();
    await page.keyboard.type('직접 쓰는 의견');
    release();
    await page.getByText('학생들 행동특성 자동 완성이 종료되었습니다!').first().waitFor();
    assert.equal(drafts.length, asked + 3);
    assert.equal(await mine.inputValue(), '직접 쓰는 의견');
    assert.equal(await focused(page), 'opinion-text-op-1', 'the cursor stays in the box');
    await page.keyboard.type('에 덧붙임');
    assert.equal(await stored(page, 'op-1'), undefined, 'the draft was not stored over the typing');
    assert.match(await stored(page, 'op-2'), /^\d차 초안 2번으로 성실함\.$/);
    // Leaving the box stores what was typed.
    await page.keyboard.press('Tab');
    await page.getByText('저장되었습니다.').first().waitFor();
    assert.equal(await stored(page, 'op-1'), '직접 쓰는 의견에 덧붙임');
    assert.equal(await mine.inputValue(), '직접 쓰는 의견에 덧붙임');

    // Cancelled from the keyboard, the focus is back on the start button, and Enter there starts
    // one new run, not two.
    release = await holdNextDraft(page);
    page.once('dialog', (d) => d.accept());
    await start.focus();
    await page.keyboard.press('Enter');
    await page.getByText('실시간 개별 생성 중... (1/3 - 김하나)').waitFor();
    assert.equal(await focused(page), '취소');
    await page.keyboard.press('Enter');
    await page.getByText('자동 생성이 취소되었습니다.').waitFor();
    assert.equal(await focused(page), '✨ AI 일괄 자동 생성');
    release();
    for (let i = 0; i < 300 && (await stored(page, 'op-1')) === '직접 쓰는 의견에 덧붙임'; i++) await page.waitForTimeout(50);
    const landed = await stored(page, 'op-1');
    assert.match(landed, /^\d차 초안 1번으로 성실함\.$/, 'the answer in flight is still saved');
    assert.equal(await mine.inputValue(), landed, 'an untouched box shows it');
    assert.equal(drafts.length, asked + 4);

    // A run that ends by itself gives the focus back to the start button.
    page.once('dialog', (d) => d.accept());
    await page.keyboard.press('Enter');
    for (let i = 0; i < 300 && drafts.length < asked + 7; i++) await page.waitForTimeout(50);
    await start.waitFor();
    await page.waitForFunction(() => document.activeElement?.textContent?.trim() === '✨ AI 일괄 자동 생성');
    assert.equal(drafts.length, asked + 7);
    await context.close();
  } finally {
    await tearDown(program, profile);
  }
});
