// The look and accessibility of the frame and the main pages in the real browser: the sign-in
// screens without blank scroll space, table empty rows spanning their table, disabled fields that
// look disabled, a legend mark that stands still, and an axe-core pass (WCAG 2.1 A and AA) over the
// sign-in screen, the dashboard, the student management page with its add dialog, the todo page
// with its add dialog, the settings page and a plug-in page.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { axeFindings } from './axe_scan.mjs';
import { launchBrowser, makeProfile, startProgram, tearDown } from './harness.mjs';
import { loopbackPage, openSidebarPage, signInAtSchool, startFakeSchoolServer } from './fake_school_server.mjs';

const kSchoolHost = '127.0.8.1';
const kTeacher = { id: 'look@school.test', password: 'pw-look-1' };
const shots = process.env.KESTROWAN_SCREENSHOTS;

let browser;
let school;
let program;
const profile = makeProfile();

before(async () => {
  school = await startFakeSchoolServer({
    host: kSchoolHost,
    accounts: { [kTeacher.id]: { password: kTeacher.password, token: 'look-token' } },
    routes: {
      'GET /api/core/plugins': () => [200, []],
      'GET /api/parent/student-links': () => [200, []],
      'GET /api/plugins/resourcemgmt/facilities': () => [200, []],
      'GET /api/plugins/resourcemgmt/reservations': () => [200, []],
      'GET /api/plugins/resourcemgmt/reservations/pending': () => [200, []],
    },
  });
  browser = await launchBrowser();
  program = await startProgram({ profile });
});

after(() => tearDown(browser, program, school, profile));

async function screenshot(page, name) {
  if (shots) await page.screenshot({ path: `${shots}/${name}.png` });
}

// How far the sign-in screen can scroll beyond its window, and where its card's top stands.
function loginScroll(page) {
  return page.evaluate(() => {
    const box = document.querySelector('.login-container');
    const card = box.querySelector('.login-card, .mode-choice');
    return {
      sideways: box.scrollWidth - box.clientWidth,
      down: box.scrollHeight - box.clientHeight,
      top: box.scrollTop,
      cardTop: card.getBoundingClientRect().top,
    };
  });
}

test('the sign-in screens neither scroll into blank space nor cut off the card', async () => {
  const { page, context } = await loopbackPage(browser);
  await page.goto(program.launchUrl, { waitUntil: 'domcontentloaded' });
  await page.getByRole('button', { name: '학교용으로 시작' }).waitFor();
  const choice = await loginScroll(page);
  assert.equal(choice.sideways, 0, 'the mode choice does not scroll sideways');
  assert.equal(choice.down, 0, 'the mode choice does not scroll down at 1280 x 800');

  await page.getByRole('button', { name: '학교용으로 시작' }).click();
  await page.getByLabel('서버 접속 주소 (IP)').waitFor();
  const signIn = await loginScroll(page);
  assert.deepEqual([signIn.sideways, signIn.down], [0, 0], 'the sign-in card fits without scrolling');

  // A 600-px-high window: the sign-up card scrolls, and going back shows the sign-in card from its top.
  await page.setViewportSize({ width: 1280, height: 600 });
  await page.getByRole('button', { name: '회원 가입' }).click();
  await page.getByText('새로운 계정 만들기').waitFor();
  await page.locator('.login-container').evaluate((el) => el.scrollTo(0, el.scrollHeight));
  await page.locator('.school-signup-card').evaluate((el) => el.scrollTo(0, el.scrollHeight));
  await page.getByRole('button', { name: '로그인하기' }).click();
  await page.getByText('플러그인 기반 학교 서비스 플랫폼').waitFor();
  const back = await loginScroll(page);
  assert.equal(back.top, 0, 'the screen starts at its top again');
  assert.ok(back.cardTop >= 0, `the card's top is inside the window (${back.cardTop})`);
  assert.equal(back.sideways, 0);
  assert.equal(await page.getByRole('heading', { name: 'kestrowan' }).isVisible(), true);
  await screenshot(page, 'ui-signin-600');
  await context.close();
});

test('the main pages and dialogs pass the WCAG 2.1 AA rules of axe-core, and the shared controls look as they should', async () => {
  const { page, context } = await loopbackPage(browser);
  const findings = [];
  await page.goto(program.launchUrl, { waitUntil: 'domcontentloaded' });
  // The first test chose school mode already; on its own this test chooses it here.
  const start = page.getByRole('button', { name: '학교용으로 시작' });
  const address = page.getByLabel('서버 접속 주소 (IP)');
  await start.or(address).first().waitFor();
  if (await start.isVisible()) await start.click();
  await address.fill(kSchoolHost);
  await page.getByText('연결됨').waitFor();
  findings.push(...(await axeFindings(page, 'sign-in')));
  await signInAtSchool(page, { host: kSchoolHost, ...kTeacher, modeChosen: true });
  findings.push(...(await axeFindings(page, 'dashboard')));
  await screenshot(page, 'ui-dashboard');

  // A disabled field in the program's style: muted and with the not-allowed cursor.
  const disabledLook = await page.evaluate(() => {
    const field = document.createElement('input');
    field.className = 'form-input';
    field.disabled = true;
    document.querySelector('.main-body').append(field);
    const style = getComputedStyle(field);
    const look = { cursor: style.cursor, background: style.backgroundColor };
    field.remove();
    return look;
  });
  assert.deepEqual(disabledLook, { cursor: 'not-allowed', background: 'rgb(241, 245, 249)' });

  // The student management page and its add dialog.
  await page.getByRole('button', { name: '학생 관련' }).click();
  await openSidebarPage(page, '학생관리', kTeacher.password);
  await page.getByText('등록된 학생이 없습니다.').waitFor();
  findings.push(...(await axeFindings(page, 'student management')));
  const opener = page.getByRole('button', { name: '학생 1명 추가' });
  await opener.click();
  const add = page.getByRole('dialog', { name: '학생 추가' });
  await add.waitFor();
  findings.push(...(await axeFindings(page, 'student add dialog')));
  await screenshot(page, 'ui-student-add');
  await page.keyboard.press('Escape');
  await add.waitFor({ state: 'detached' });
  assert.equal(await opener.evaluate((el) => el === document.activeElement), true, 'the focus is back on the opener');

  // The todo page and its add dialog.
  await page.getByRole('button', { name: '업무 관련' }).click();
  await page.locator('.sidebar').getByText('투두리스트', { exact: true }).click();
  const addTodo = page.getByRole('button', { name: '+ 새 할 일 추가' });
  await addTodo.waitFor();
  findings.push(...(await axeFindings(page, 'todo')));
  await addTodo.click();
  await page.getByPlaceholder('할 일 제목을 입력하세요').waitFor();
  findings.push(...(await axeFindings(page, 'todo add dialog')));
  await screenshot(page, 'ui-todo-add');
  await page.keyboard.press('Escape');
  await page.getByPlaceholder('할 일 제목을 입력하세요').waitFor({ state: 'detached' });
  assert.equal(await addTodo.evaluate((el) => el === document.activeElement), true, 'the focus is back on "+ 새 할 일 추가"');

  // The knowledge page's legend: the mark that explains the turning spinner stands still.
  await page.locator('.sidebar').getByText('업무 규칙/정보', { exact: true }).click();
  const legendMark = page.locator('.knowledge-legend .spinner');
  await legendMark.waitFor();
  assert.equal(await legendMark.evaluate((el) => getComputedStyle(el).animationName), 'none');

  // The settings page.
  await page.getByRole('button', { name: '설정' }).click();
  await page.getByRole('heading', { name: '설정', level: 1 }).waitFor();
  findings.push(...(await axeFindings(page, 'settings')));
  await screenshot(page, 'ui-settings');

  // A plug-in page: the facility page, whose empty table row spans the whole table.
  await page.getByRole('button', { name: '기타' }).click();
  await page.locator('[data-page="resourcemgmt"]').click();
  const empty = page.getByText('현재 예약 내역이 없습니다. 새로운 예약을 추가해보세요.');
  await empty.waitFor();
  const widths = await empty.evaluate((cell) => ({
    cell: cell.getBoundingClientRect().width,
    table: cell.closest('table').getBoundingClientRect().width,
    display: getComputedStyle(cell).display,
  }));
  assert.equal(widths.display, 'table-cell');
  assert.ok(Math.abs(widths.cell - widths.table) <= 2, `the empty row spans its table (${widths.cell} of ${widths.table})`);
  findings.push(...(await axeFindings(page, 'facility page')));
  await screenshot(page, 'ui-facility');

  assert.deepEqual(findings, []);
  await context.close();
});
