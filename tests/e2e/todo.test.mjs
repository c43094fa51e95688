// A todo with a checklist keeps its ticks across a restart of the program, and once completed it
// goes with "완료 항목 전체 삭제", which takes completed school items even while personal ones are shown.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { callFromPage, launchBrowser, makeProfile, startProgram, tearDown } from './harness.mjs';
import { signedInPage, startFakeSchoolServer } from './fake_school_server.mjs';

const teacher = { host: '127.0.0.50', id: 'todo@school.test', password: 'pw-todo-1' };
const shots = process.env.KESTROWAN_SCREENSHOTS;
const checklist = JSON.stringify([
  { text: '가정통신문 배부', done: false },
  { text: '참가 신청서 회수', done: false },
  { text: '명단 학년부 제출', done: false },
]);

async function screenshot(page, name) {
  if (shots) await page.screenshot({ path: `${shots}/${name}.png` });
}

async function openTodoPage(browser, program, { modeChosen = false } = {}) {
  const { context, page } = await signedInPage(browser, program, { ...teacher, modeChosen });
  // The work group starts closed (a new origin after the restart has no stored menu state).
  await page.getByRole('button', { name: '업무 관련' }).click();
  await page.locator('[data-page="todo"]').click();
  await page.getByRole('button', { name: '+ 새 할 일 추가' }).waitFor();
  return { context, page };
}

const card = (page, title) => page.locator('.todo-list li', { hasText: title });

test('a todo checklist survives a restart and the completed item is removed with the others', async () => {
  const profile = makeProfile();
  const school = await startFakeSchoolServer({
    host: teacher.host,
    accounts: { [teacher.id]: { password: teacher.password, token: 'tok-todo' } },
  });
  const browser = await launchBrowser();
  let program = await startProgram({ profile });
  let opened;
  try {
    opened = await openTodoPage(browser, program);
    let { page } = opened;
    // The knowledge base's todo extraction stores its items this way.
    assert.deepEqual(
      await callFromPage(page, 'SaveTodoItemWithChecklist', '체험학습 참가 신청', '3월 8일까지 학년부 제출\n담임 확인 필요', 'school', checklist, 2),
      { result: null },
    );

    // One personal item through the add dialog, by keyboard.
    await page.getByRole('button', { name: '+ 새 할 일 추가' }).click();
    await page.getByPlaceholder('할 일 제목을 입력하세요').fill('알림장 작성');
    await screenshot(page, 'todo-add');
    await page.keyboard.press('Enter');
    await page.getByText('할 일이 추가되었습니다.').waitFor();
    await card(page, '체험학습 참가 신청').getByText('진행도: 0% (0/3)').waitFor();
    assert.equal(await card(page, '체험학습 참가 신청').getByText('학교업무').count(), 1);

    await card(page, '체험학습 참가 신청').getByRole('button', { name: '체험학습 참가 신청' }).click();
    const dialog = page.getByRole('dialog');
    await dialog.getByText('상세 업무 요약').waitFor();
    await dialog.getByLabel('가정통신문 배부').check();
    await dialog.getByLabel('명단 학년부 제출').check();
    await dialog.getByText('67% (2 / 3 완료)').waitFor();
    await card(page, '체험학습 참가 신청').getByText('진행도: 67% (2/3)').waitFor();
    await screenshot(page, 'todo-detail');
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    await screenshot(page, 'todo-list');

    await opened.context.close();
    opened = null;
    await program.stop();
    program = await startProgram({ profile });

    opened = await openTodoPage(browser, program, { modeChosen: true });
    page = opened.page;
    await card(page, '체험학습 참가 신청').getByText('진행도: 67% (2/3)').waitFor();
    await card(page, '체험학습 참가 신청').getByRole('button', { name: '체험학습 참가 신청' }).click();
    for (const [step, done] of [['가정통신문 배부', true], ['참가 신청서 회수', false], ['명단 학년부 제출', true]]) {
      assert.equal(await page.getByRole('dialog').getByLabel(step).isChecked(), done, step);
    }
    await page.getByRole('dialog').getByRole('button', { name: '닫기' }).last().click();

    await card(page, '체험학습 참가 신청').getByLabel('완료 표시').click();
    await card(page, '체험학습 참가 신청').waitFor({ state: 'detached' });
    await page.getByLabel('업무 범위 보기').selectOption('personal');
    await page.getByLabel('진행 상태 보기').selectOption('all');
    await card(page, '알림장 작성').waitFor();

    const asked = [];
    page.on('dialog', (d) => {
      asked.push(d.message());
      void d.accept();
    });
    await page.getByRole('button', { name: '완료 항목 전체 삭제' }).click();
    await page.getByText('1개 항목을 삭제했습니다.').waitFor();
    assert.deepEqual(asked, ['완료된 1개 항목을 모두 삭제할까요?']);
    await card(page, '알림장 작성').getByLabel('선택').check();
    await page.getByText('1개 선택됨').waitFor();
    await screenshot(page, 'todo-after-delete');

    const { result } = await callFromPage(page, 'GetTodos', 'all', 'all');
    assert.deepEqual(result.map((t) => [t.title, t.scope, t.is_completed]), [['알림장 작성', 'personal', false]]);
  } finally {
    await tearDown(opened?.context, browser, program, school, profile);
  }
});
