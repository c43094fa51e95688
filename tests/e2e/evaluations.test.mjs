// Performance assessments end to end: an evaluation recorded with an AI remark from a fake local
// model server survives a restart, and the plan page grades an answer and prints its report.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { callFromPage, launchBrowser, makeProfile, startProgram, tearDown } from './harness.mjs';
import { loopbackPage, signInAtSchool, startFakeSchoolServer } from './fake_school_server.mjs';
import { lastUserText, startFakeModelServer } from './fake_model_server.mjs';

const kSchoolHost = '127.0.0.40';
const kModelHost = '127.0.0.41';
const kProofreadHead = '당신은 문장 교정 전문가입니다.';
const prompts = [];
const kTeacher = { host: kSchoolHost, id: 'kim@school.test', password: 'pw-eval-1' };
const kStudents = [
  { id: 'stu-1', number: 1, name: '김하나', grade: 3, class_num: 2, gender: '여', is_active: true },
  { id: 'stu-2', number: 2, name: '남궁민수', grade: 3, class_num: 2, gender: '남', is_active: true },
];
const kRemark = '모둠 토의에서 자신의 생각을 논리적으로 발표하며 글의 핵심을 정확히 요약함.';
const kSeparateAnswer = '[성취수준] 실험 결과를 근거로 결론을 타당하게 도출함.\n[특이사항] 모둠원의 의견을 경청하며 역할을 성실히 수행함.';
const kGradingAnswer = '[점수] <92>\n[피드백] <핵심어를 모두 담아 자연스럽게 요약함. 맞춤법을 조금 더 살피면 좋음.>';
const shots = process.env.KESTROWAN_SCREENSHOTS;

let browser;
let school;
let model;

async function screenshot(page, name) {
  if (shots) await page.screenshot({ path: `${shots}/${name}.png` });
}

before(async () => {
  school = await startFakeSchoolServer({
    host: kSchoolHost,
    accounts: { [kTeacher.id]: { password: kTeacher.password, token: 'tok-eval' } },
    students: kStudents,
  });
  model = await startFakeModelServer({
    host: kModelHost,
    port: 11434,
    chat: (request) => {
      const prompt = lastUserText(request);
      // A proofreading pass gets its sentence back unchanged.
      if (prompt.startsWith(kProofreadHead)) return prompt.slice(prompt.indexOf('\n\n') + 2);
      prompts.push(prompt);
      return prompt.includes('[채점 결과]:') ? kGradingAnswer : prompt.includes('[생성 결과]:') ? kSeparateAnswer : kRemark;
    },
  });
  browser = await launchBrowser();
});

after(() => tearDown(browser, school, model));

// Signs in and opens a student page of the menu, passing its password check.
async function openStudentPage(program, pageId, { seedRoster = false } = {}) {
  const { context, page } = await loopbackPage(browser);
  // Prepared from a page of the origin that does not run the interface, so nothing races it.
  await page.goto(program.launchUrl, { waitUntil: 'commit' });
  await page.goto(`${program.origin}/bridge/operations`);
  if (seedRoster) {
    const seeded = await callFromPage(page, 'SyncLocalStudentsConfig', 3, 2, JSON.stringify(kStudents));
    assert.deepEqual(seeded, { result: null });
  }
  await page.goto(`${program.origin}/`, { waitUntil: 'domcontentloaded' });
  // After a restart the stored mode leads straight to the sign-in screen.
  await signInAtSchool(page, { ...kTeacher, modeChosen: !seedRoster });
  const group = page.getByRole('button', { name: /학생 관련/ });
  if ((await group.getAttribute('aria-expanded')) !== 'true') await group.click();
  await page.locator(`.sidebar-item[data-page="${pageId}"]`).click();
  const check = page.getByRole('dialog');
  await check.getByLabel('로그인 비밀번호').fill(kTeacher.password);
  await check.getByRole('button', { name: '잠금 해제' }).click();
  await check.waitFor({ state: 'detached' });
  return { context, page };
}

test('an evaluation written with an AI remark is stored and reads back after a restart', async () => {
  const profile = makeProfile();
  let program = await startProgram({ profile, env: { OLLAMA_HOST: `${kModelHost}:11434` } });
  try {
    let { context, page } = await openStudentPage(program, 'curriculum', { seedRoster: true });
    await page.getByText('학생 목록 (2명)').waitFor();
    await page.getByRole('button', { name: /남궁민수/ }).click();
    await page.getByText('아직 수행평가 기록이 없습니다.').waitFor();
    await page.getByRole('button', { name: '평가 추가' }).click();
    const form = page.getByRole('region', { name: '새 수행평가 기록' });
    await form.getByLabel('교과목').selectOption('과학');
    await form.getByLabel('점수 (100점 만점)').fill('88');
    await form.getByLabel('성취도 (상/중/하)').selectOption('상');
    await form.getByLabel('평가명 *').fill('2단원 탐구 보고서');
    const memo = form.getByLabel('메모 (성취수준 및 특이사항 통합 기재)');
    await memo.fill('모둠 토의, 발표, 요약');
    await screenshot(page, 'curriculum-form');
    await form.getByRole('button', { name: '문장 자동 생성' }).click();
    await page.getByText('단어가 문장으로 변환되었습니다.').waitFor();
    assert.equal(await memo.inputValue(), kRemark);

    const asked = prompts.at(-1);
    assert.match(asked, /- 과목: 과학\n- 주제: 2단원 탐구 보고서\n- 키워드\(단어\): 모둠 토의, 발표, 요약\n/);
    assert.ok(!asked.includes('남궁민수'), 'no student name reaches the model');

    await form.getByRole('button', { name: '저장' }).click();
    await page.getByText('수행평가 기록이 저장되었습니다.').waitFor();
    await page.getByRole('row', { name: /2단원 탐구 보고서/ }).waitFor();

    // The separate writing mode: the answer's two parts fill the two texts.
    await page.getByRole('button', { name: '평가 추가' }).click();
    await form.getByLabel('평가명 *').fill('3단원 실험');
    await form.getByLabel('점수 (100점 만점)').fill('47');
    await form.getByLabel('성취수준과 특기사항 분리 작성 (별도 입력)').check();
    await form.getByLabel('성취수준 및 이수 상황 (과목별 성취기준 이수 상황 명)').fill('결론 도출');
    await form.getByRole('button', { name: '문장 자동 생성' }).click();
    await page.getByText('단어가 문장으로 변환되었습니다.').first().waitFor();
    await page.waitForFunction(() => document.querySelectorAll('.records-form textarea')[1]?.value.includes('경청'));
    await form.getByRole('button', { name: '저장' }).click();
    await page.getByRole('row', { name: /3단원 실험/ }).waitFor();
    await screenshot(page, 'curriculum-records');
    // The page refreshed the class from the school server when it opened.
    assert.ok(school.requests.some((r) => r.method === 'GET' && r.path === '/api/core/users'));
    await context.close();
    await program.stop();

    program = await startProgram({ profile, env: { OLLAMA_HOST: `${kModelHost}:11434` } });
    ({ context, page } = await openStudentPage(program, 'curriculum'));
    await page.getByRole('button', { name: /남궁민수/ }).click();
    const stored = page.getByRole('row', { name: /2단원 탐구 보고서/ });
    await stored.waitFor();
    const cells = await stored.getByRole('cell').allInnerTexts();
    assert.deepEqual(cells.slice(1, 6), ['과학', '2단원 탐구 보고서', '88점', '상', kRemark]);
    const split = await page.getByRole('row', { name: /3단원 실험/ }).getByRole('cell').allInnerTexts();
    assert.deepEqual(split.slice(1, 5), ['국어', '3단원 실험', '47점', '-']);
    assert.equal(
      split[5],
      '성취수준 및 이수 상황\n실험 결과를 근거로 결론을 타당하게 도출함.\n특이사항 및 피드백\n모둠원의 의견을 경청하며 역할을 성실히 수행함.',
    );
    assert.doesNotMatch(program.output(), /남궁민수|모둠 토의/, 'no record text on the console');
    await context.close();
  } finally {
    await tearDown(program, profile);
  }
});

test('the plan page grades an answer on the local model and prints the masked report', async () => {
  const profile = makeProfile();
  const program = await startProgram({ profile, env: { OLLAMA_HOST: `${kModelHost}:11434` } });
  try {
    const { context, page } = await openStudentPage(program, 'performance-plan', { seedRoster: true });
    // The student list works from the keyboard.
    await page.getByRole('button', { name: /김하나/ }).focus();
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    await page.getByText('3학년 2반 2번 남궁민수 학생 채점').waitFor();
    await screenshot(page, 'plan-top');
    await page.getByRole('button', { name: 'AI 자동 채점 시작' }).click();
    await page.getByText('남궁민수 학생의 AI 자동 채점이 완료되었습니다!').waitFor();
    assert.equal(await page.getByLabel('채점 점수 (100점 만점)').inputValue(), '92');
    assert.equal(
      await page.getByLabel('AI 상세 피드백 코멘트').inputValue(),
      '핵심어를 모두 담아 자연스럽게 요약함. 맞춤법을 조금 더 살피면 좋음.',
    );
    const asked = prompts.at(-1);
    assert.ok(asked.includes('[채점 결과]:') && !asked.includes('남궁민수'));
    await screenshot(page, 'plan-graded');

    await page.getByRole('button', { name: '타학교 평가지 클론/검색' }).click();
    await page.getByPlaceholder('학교명, 과목 또는 평가명으로 검색...').fill('수학');
    await screenshot(page, 'plan-library');
    await page.keyboard.press('Escape');

    const [report] = await Promise.all([
      context.waitForEvent('page'),
      page.getByRole('button', { name: '결과 PDF 출력/인쇄' }).click(),
    ]);
    await report.waitForLoadState();
    const today = await page.evaluate(() => new Date().toLocaleDateString('ko-KR'));
    const text = await report.locator('body').innerText();
    assert.ok(text.includes(`출력일: ${today}`), text);
    assert.ok(text.includes('담당 교사: 김교사'));
    const rows = await report.locator('table.results tbody tr').evaluateAll((trs) =>
      trs.map((tr) => [...tr.querySelectorAll('td')].map((td) => td.innerText)),
    );
    assert.deepEqual(rows[0].slice(0, 2), ['1번', '김*나']);
    assert.deepEqual(rows[0].slice(3), ['-', '-']);
    assert.deepEqual(rows[1].slice(0, 2), ['2번', '남**수']);
    assert.deepEqual(rows[1].slice(3), ['92점', '핵심어를 모두 담아 자연스럽게 요약함. 맞춤법을 조금 더 살피면 좋음.']);
    assert.ok(!text.includes('남궁민수') && !text.includes('김하나'));
    await report.setViewportSize({ width: 1280, height: 800 });
    await screenshot(report, 'plan-report');
    await page.getByText('수행평가 결과 보고서가 PDF 인쇄 화면으로 출력되었습니다.').waitFor();
    await context.close();
  } finally {
    await tearDown(program, profile);
  }
});
