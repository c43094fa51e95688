// Velmora with two colleagues on programs against one school server (the first also on a second
// PC): a shared document ("한 문서에 받기") drawn on, cleared, typed into and signed by both at once
// settles on one state in every view and in the server's shared state, and then posts nothing;
// the live tag goes when the sync stops; then what prints really prints: the read-only view of a
// submitted document, the result viewer and the parent-consent notice each give a PDF that holds
// their content.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { callFromPage, launchBrowser, makeProfile, startProgram, tearDown, until } from './harness.mjs';
import { loopbackPage, openSidebarPage, signInAtSchool, startFakeSchoolServer } from './fake_school_server.mjs';
import { expiringToken, fakeVelmora } from './fake_velmora.mjs';

const kHost = '127.0.7.1';
const school = { name: '케스트로완초등학교', code: 'S0001' };
const sender = { id: 'u-20', name: '정교감', role: 'derezor', department: '교무부', school };
const first = { id: 'u-21', name: '한결', role: 'derezor', department: '3학년부', grade: 3, class_num: 2, school };
const second = { id: 'u-22', name: '두리', role: 'derezor', department: '과학부', school };
const tokens = { sender: expiringToken(sender), first: expiringToken(first), second: expiringToken(second) };
const accounts = {
  'first@school.test': { password: 'pw-first-1', token: tokens.first, user: first },
  'second@school.test': { password: 'pw-second-1', token: tokens.second, user: second },
};
const kStudents = [
  { id: 'local_live_1', number: 1, name: '김하나', grade: 3, class_num: 2, is_active: true },
  { id: 'local_live_2', number: 2, name: '박두울', grade: 3, class_num: 2, is_active: true },
];
// One white pixel, stretched over the page box.
const kPage = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAAAAAA6fptVAAAACklEQVR4nGP4DwABAQEAsTj2FAAAAABJRU5ErkJggg==';
const shots = process.env.KESTROWAN_SCREENSHOTS;

let browser;
let server;
let velmora;
let scratch;
const programs = [];
// The first colleague's own PC, the second colleague's, and the first colleague's second PC.
const profiles = [makeProfile(), makeProfile(), makeProfile()];
const views = {};

async function screenshot(page, name) {
  if (shots) await page.screenshot({ path: `${shots}/${name}.png` });
}

const textField = (id, y, value = '') => ({ id, type: 'text', x: 10, y, width: 300, height: 40, label: '', value });
const signField = (id, y, who) => ({ id, type: 'signature', x: 50, y, width: 200, height: 80, label: '', assignedRecipientId: who.id });
const options = (shared) => ({ id: 'META_OPTIONS', type: 'text', x: -100, y: -100, width: 0, height: 0, label: 'META_OPTIONS', value: JSON.stringify({ mergeSignatures: false, sharedSingleDoc: shared }) });

// A document sent through the fake's own route, as the sender's program would.
function send(token, title, fields, recipients) {
  const body = { title, content: 'Doc', background_url: kPage, background_images_json: '', fields_json: JSON.stringify(fields), requires_signature: true, target_user_ids: recipients.map((u) => u.id), is_draft: false };
  let reply;
  velmora.handle({ method: 'POST', path: '/api/plugins/velmora', authorization: `Bearer ${token}`, body: JSON.stringify(body) }, '/api/plugins/velmora', (status, value) => (reply = { status, value }));
  assert.equal(reply.status, 201);
  return velmora.docs.find((d) => d.id === reply.value.id);
}

async function signedIn(program, login, user) {
  const { context, page, foreign } = await loopbackPage(browser);
  await page.goto(program.launchUrl, { waitUntil: 'domcontentloaded' });
  await signInAtSchool(page, { host: kHost, id: login, password: accounts[login].password }, page.getByText(`안녕하세요, ${user.name}`));
  return { context, page, foreign: () => foreign(program.origin) };
}

async function openVelmora(page) {
  await page.locator('[data-page="dashboard"]').first().click();
  await page.locator('[data-page="velmora"]').first().click();
  await page.getByRole('heading', { name: '전자문서 및 서명' }).waitFor();
}

// A drag along page-box points (page-box pixels at zoom 1), in small steps.
async function drawOver(page, points) {
  const rect = await page.getByTestId('velmora-page-box').boundingBox();
  await page.mouse.move(rect.x + points[0][0], rect.y + points[0][1]);
  await page.mouse.down();
  for (const [x, y] of points.slice(1)) await page.mouse.move(rect.x + x, rect.y + y, { steps: 5 });
  await page.mouse.up();
}

// Opens a received entry, found through the search box.
async function openEntry(page, title, button) {
  await page.getByPlaceholder('모든 문서 제목 통합 검색...').fill(title);
  await page.getByRole('button', { name: button }).click();
}

const committed = (page) => page.locator('.vm-strokes:not(.vm-strokes-live) path');

async function pathsOf(page) {
  return (await committed(page).evaluateAll((paths) => paths.map((p) => p.getAttribute('d')))).sort();
}

// Opens the pad from the field's button, draws one line on it and keeps it.
async function signOnPad(page, button) {
  await page.getByRole('button', { name: button }).click();
  const pad = page.getByRole('dialog', { name: '서명하기' });
  const canvas = await pad.getByLabel('서명 입력판').boundingBox();
  await page.mouse.move(canvas.x + 40, canvas.y + 120);
  await page.mouse.down();
  await page.mouse.move(canvas.x + 300, canvas.y + 60, { steps: 8 });
  await page.mouse.up();
  await pad.getByRole('button', { name: '서명 완료' }).click();
}

async function printedText(page, name) {
  const pdf = join(scratch, `${name}.pdf`);
  writeFileSync(pdf, await page.pdf({ printBackground: true, preferCSSPageSize: true }));
  return execFileSync('pdftotext', ['-layout', pdf, '-'], { encoding: 'utf8' });
}

before(async () => {
  scratch = mkdtempSync(join(tmpdir(), 'velmora-live-e2e-'));
  velmora = fakeVelmora({ users: { [tokens.sender]: sender, [tokens.first]: first, [tokens.second]: second } });
  server = await startFakeSchoolServer({ host: kHost, accounts, velmora, routes: { 'GET /api/parent/student-links': () => [200, []] } });
  browser = await launchBrowser();
  programs.push(...(await Promise.all(profiles.map((profile) => startProgram({ profile })))));
  views.first = await signedIn(programs[0], 'first@school.test', first);
  views.second = await signedIn(programs[1], 'second@school.test', second);
  views.firstAgain = await signedIn(programs[2], 'first@school.test', first);
});

after(async () => {
  await tearDown(browser, ...programs, server, ...profiles);
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

test('two signers drawing on a shared document at the same moment keep every stroke', async () => {
  const doc = send(tokens.sender, '학급 규칙 함께 쓰기', [textField('field_1000', 5, '우리 반 약속'), signField('field_1001', 60, first), signField('field_1002', 75, second), options(true)], [first, second]);
  const pages = [views.first.page, views.second.page];
  for (const page of pages) {
    await openVelmora(page);
    await openEntry(page, '학급 규칙 함께 쓰기', '문서 확인 및 서명');
    await page.getByText('학급 규칙 함께 쓰기 (서명 중)').waitFor();
    await page.getByText('실시간 공유 중').waitFor();
    await page.getByRole('button', { name: /전체 영역 그리기/ }).click();
  }

  for (let round = 0; round < 3; round += 1) {
    const y = 200 + round * 120;
    await Promise.all([
      drawOver(pages[0], [[100, y], [200, y + 30], [300, y]]),
      drawOver(pages[1], [[420, y], [520, y + 30], [620, y]]),
    ]);
    const want = 2 * (round + 1);
    for (const page of pages) await page.waitForFunction((n) => document.querySelectorAll('.vm-strokes:not(.vm-strokes-live) path').length === n, want, { timeout: 15000 });
    // Both views settle on the same drawing.
    await until(async () => JSON.stringify(await pathsOf(pages[0])) === JSON.stringify(await pathsOf(pages[1])), 'the same drawing on both', 15000);
    assert.equal((await pathsOf(pages[0])).length, want);
  }
  await screenshot(pages[0], 'velmora-live-first');
  await screenshot(pages[1], 'velmora-live-second');

  // The pages send their strokes on to the server after showing them.
  const stored = () => JSON.parse(doc.shared_state_json || '{}').strokes ?? [];
  await until(() => stored().length >= 6, 'every stroke on the server', 15000);
  const shared = JSON.parse(doc.shared_state_json);
  assert.equal(shared.strokes.length, 6);
  assert.equal(new Set(shared.strokes.map((s) => s.id)).size, 6);
  // Three from each side: the left half of the page and the right half.
  assert.equal(shared.strokes.filter((s) => s.points[0].x < 800).length, 3);
  assert.ok(velmora.syncs.every((s) => s.doc_id === doc.id));
  // The sockets and requests went through each program: the browsers reached no server themselves.
  assert.deepEqual(views.first.foreign(), []);
  assert.deepEqual(views.second.foreign(), []);

  // The sign-in runs out: the sockets drop, reconnecting is refused, and the tag goes.
  velmora.expireTokens();
  for (const page of pages) await page.getByText('실시간 공유 중').waitFor({ state: 'detached', timeout: 20000 });
  await screenshot(pages[0], 'velmora-live-stopped');
  assert.equal(velmora.openSockets(), 0);
});

test('the read-only view, the result viewer and the consent notice print their content', async () => {
  // Fresh tokens for the rest of the run.
  velmora.reviveTokens();
  const { page: signer } = views.second;
  const { page: teacher } = views.first;
  const doc = send(tokens.first, '현장학습 참가 확인', [textField('field_2000', 10), signField('field_2001', 30, second), options(false)], [second]);

  await openVelmora(signer);
  await openEntry(signer, '현장학습 참가 확인', '문서 확인 및 서명');
  await signer.getByRole('textbox', { name: '텍스트 영역' }).fill('두리 보호자 동의함');
  await signOnPad(signer, /두리 서명란/);
  await signer.getByRole('button', { name: '서명 지우기' }).waitFor();
  await screenshot(signer, 'velmora-signed-field');
  await signer.getByRole('button', { name: '작성 완료 및 제출' }).click();
  await signer.getByRole('dialog', { name: '확인창' }).getByRole('button', { name: '확인' }).click();
  await signer.getByText('제출 완료!').waitFor();

  await openEntry(signer, '현장학습 참가 확인', '작성 내용 확인');
  await signer.getByRole('button', { name: '제출 완료됨' }).waitFor();
  await screenshot(signer, 'velmora-readonly');
  const readOnly = await printedText(signer, 'readonly');
  assert.match(readOnly, /두리 보호자 동의함/);
  // The page box alone: neither the menu nor the header.
  assert.doesNotMatch(readOnly, /통합 검색|제출 완료됨/);

  await openVelmora(teacher);
  await teacher.getByRole('button', { name: '진행 완료' }).click();
  const status = teacher.getByRole('dialog', { name: '전송 및 서명 현황' });
  await status.getByRole('button', { name: '결과 확인' }).click();
  const viewer = teacher.getByRole('dialog', { name: '현장학습 참가 확인 - 결과 확인' });
  await viewer.locator('[data-field-id="field_2001"] img').waitFor();
  await screenshot(teacher, 'velmora-result-viewer');
  const result = await printedText(teacher, 'result');
  assert.match(result, /두리 보호자 동의함/);
  assert.doesNotMatch(result, /출력하기|통합 검색/);
  await viewer.getByRole('button', { name: '닫기' }).click();
  assert.equal(velmora.rows.find((r) => r.doc_id === doc.id).is_signed, true);

  // The parent-consent notice, from the roster page.
  for (const s of kStudents) assert.deepEqual(await callFromPage(teacher, 'InsertLocalStudent', JSON.stringify(s)), { result: null });
  await teacher.getByRole('button', { name: /학생 관련/ }).click();
  await openSidebarPage(teacher, '학생관리', accounts['first@school.test'].password);
  await teacher.getByText('박두울').waitFor();
  await teacher.getByRole('button', { name: '동의 안내장 (QR)' }).click();
  const notice = teacher.getByRole('dialog', { name: '📢 학부모 동의 안내장 일괄 배부' });
  await notice.getByAltText('동의 QR코드').waitFor();
  const printed = await printedText(teacher, 'consent');
  for (const s of kStudents) assert.match(printed, new RegExp(s.name));
  assert.doesNotMatch(printed, /통합 검색/);
  await notice.getByRole('button', { name: '닫기' }).click();
});

// Opens a shared entry on both programs in drawing mode, once both tags say they are in sync.
async function openShared(title) {
  const pages = [views.first.page, views.second.page];
  for (const page of pages) {
    await openVelmora(page);
    await openEntry(page, title, '문서 확인 및 서명');
    await page.getByText('실시간 공유 중').waitFor({ timeout: 15000 });
  }
  return pages;
}

// The editor keeps its drawing mode from one document to the next.
async function drawingOn(page) {
  const button = page.getByRole('button', { name: /전체 영역 그리기/ });
  if ((await button.getAttribute('aria-pressed')) !== 'true') await button.click();
}

const strokeIds = (doc) => (JSON.parse(doc.shared_state_json || '{}').strokes ?? []).map((s) => s.id).sort();

// Both screens and the server settle on `n` strokes, the same ones, and both tags are back.
async function settledOn(pages, doc, n) {
  for (const page of pages) {
    await page.waitForFunction((want) => document.querySelectorAll('.vm-strokes:not(.vm-strokes-live) path').length === want, n, { timeout: 15000 });
    await page.getByText('실시간 공유 중').waitFor({ timeout: 15000 });
  }
  assert.deepEqual(await pathsOf(pages[0]), await pathsOf(pages[1]));
  assert.equal(new Set(strokeIds(doc)).size, n);
}

test('a colleague cut off mid-stroke ends with the same strokes on both screens and on the server', async () => {
  const doc = send(tokens.sender, '연결 복구 함께 쓰기', [textField('field_3000', 5, '메모'), options(true)], [first, second]);
  const [a, b] = await openShared('연결 복구 함께 쓰기');
  for (const page of [a, b]) await drawingOn(page);
  await drawOver(a, [[100, 200], [200, 230]]);
  await drawOver(b, [[420, 200], [520, 230]]);
  await settledOn([a, b], doc, 2);

  // A's network goes in the middle of a stroke; A finishes it and draws one more, B draws one.
  const rect = await a.getByTestId('velmora-page-box').boundingBox();
  await a.mouse.move(rect.x + 100, rect.y + 320);
  await a.mouse.down();
  await a.mouse.move(rect.x + 150, rect.y + 340, { steps: 5 });
  velmora.cutOff(first.id);
  await a.mouse.move(rect.x + 200, rect.y + 320, { steps: 5 });
  await a.mouse.up();
  await a.getByText('연결 끊김 · 다시 연결 중...').waitFor({ timeout: 10000 });
  await drawOver(a, [[100, 420], [200, 450]]);
  await drawOver(b, [[420, 420], [520, 450]]);
  await screenshot(a, 'velmora-live-cut-off');
  velmora.reconnect(first.id);
  await settledOn([a, b], doc, 5);
});

test('sync posts refused for 1.5 s while the socket stays open end with the same strokes everywhere', async () => {
  const doc = send(tokens.sender, '저장 거절 함께 쓰기', [textField('field_3100', 5, '메모'), options(true)], [first, second]);
  const [a, b] = await openShared('저장 거절 함께 쓰기');
  for (const page of [a, b]) await drawingOn(page);
  await drawOver(b, [[420, 200], [520, 230]]);
  await settledOn([a, b], doc, 1);
  velmora.refuseSyncs(true);
  const restore = setTimeout(() => velmora.refuseSyncs(false), 1500);
  try {
    await drawOver(a, [[100, 300], [200, 330]]);
    await drawOver(a, [[100, 400], [200, 430]]);
    await a.getByText('연결 끊김 · 다시 연결 중...').waitFor({ timeout: 10000 });
    await settledOn([a, b], doc, 3);
  } finally {
    clearTimeout(restore);
    velmora.refuseSyncs(false);
  }
});

test("on a shared document only a signature's own signer may clear it", async () => {
  const open = { id: 'field_4001', type: 'signature', x: 50, y: 40, width: 200, height: 80, label: '' };
  const doc = send(tokens.sender, '함께 서명하는 문서', [textField('field_4000', 5, '확인'), open, options(true)], [first, second]);
  const [a, b] = await openShared('함께 서명하는 문서');
  await signOnPad(b, /서명하기/);
  await a.locator('[data-field-id="field_4001"] img').waitFor({ timeout: 15000 });
  await b.getByRole('button', { name: '서명 지우기' }).waitFor();
  assert.equal(await a.getByRole('button', { name: '서명 지우기' }).count(), 0);
  const stored = () => JSON.parse(doc.shared_state_json).fields.find((f) => f.id === 'field_4001');
  assert.equal(stored().signedBy, second.id);

  await b.getByRole('button', { name: '서명 지우기' }).click();
  await a.locator('[data-field-id="field_4001"] img').waitFor({ state: 'detached', timeout: 15000 });
  await b.getByRole('button', { name: /서명하기/ }).waitFor();
  await a.getByText('실시간 공유 중').waitFor();
  assert.equal(stored().signatureData, undefined);
});

test("a colleague's line drawn while the submission is being confirmed is submitted", async () => {
  const doc = send(tokens.sender, '제출 직전 함께 쓰기', [textField('field_5000', 5, '메모'), options(true)], [first, second]);
  const [a, b] = await openShared('제출 직전 함께 쓰기');
  await drawingOn(b);
  await a.getByRole('button', { name: '작성 완료 및 제출' }).click();
  const question = a.getByRole('dialog', { name: '확인창' });
  await question.waitFor();
  await drawOver(b, [[420, 300], [520, 330]]);
  await a.waitForFunction(() => document.querySelectorAll('.vm-strokes:not(.vm-strokes-live) path').length === 1, null, { timeout: 15000 });
  await question.getByRole('button', { name: '확인' }).click();
  await a.getByText('제출 완료!').waitFor();
  const row = velmora.rows.find((r) => r.doc_id === doc.id && r.user_id === first.id);
  const overlay = JSON.parse(row.form_data_json).find((f) => f.id === 'full_canvas_overlay');
  assert.deepEqual(JSON.parse(overlay.signatureData).map((s) => s.id), strokeIds(doc));
  assert.equal(strokeIds(doc).length, 1);
});

// Opens a shared entry on the given programs, once every tag says it is in sync.
async function openOn(pages, title) {
  for (const page of pages) {
    await openVelmora(page);
    await openEntry(page, title, '문서 확인 및 서명');
    await page.getByText('실시간 공유 중').waitFor({ timeout: 15000 });
  }
  return pages;
}

const serverState = (doc) => JSON.parse(doc.shared_state_json || '{}');

// A settled document posts nothing more.
async function postsNothing() {
  const before = velmora.syncs.length;
  await new Promise((resolve) => setTimeout(resolve, 3000));
  assert.equal(velmora.syncs.length, before, 'no post after settling');
}

test('a colleague\'s "초기화" clears the lines everywhere, and a field one adds and the other removes is gone everywhere', async () => {
  const doc = send(tokens.sender, '초기화 함께 쓰기', [textField('field_6000', 5, '메모'), options(true)], [first, second]);
  const [a, b] = await openOn([views.first.page, views.second.page], '초기화 함께 쓰기');
  for (const page of [a, b]) await drawingOn(page);
  await drawOver(a, [[100, 200], [200, 230]]);
  await drawOver(a, [[100, 300], [200, 330]]);
  await settledOn([a, b], doc, 2);

  await b.getByRole('button', { name: '초기화' }).click();
  await b.getByRole('dialog', { name: '확인창' }).getByRole('button', { name: '확인' }).click();
  await settledOn([a, b], doc, 0);
  assert.deepEqual(serverState(doc).strokes, []);
  await postsNothing();
  for (const page of [a, b]) assert.equal(await committed(page).count(), 0);

  // A adds a field, B removes it.
  for (const page of [a, b]) await page.getByRole('button', { name: '마우스' }).click();
  await a.getByRole('button', { name: '텍스트 영역 추가' }).click();
  const added = () => serverState(doc).fields.filter((f) => f.id !== 'field_6000' && f.id !== 'META_OPTIONS');
  await until(() => added().length === 1, 'the new field on the server', 15000);
  const id = added()[0].id;
  const box = (page) => page.locator(`[data-field-id="${id}"]`);
  await box(b).waitFor({ timeout: 15000 });
  await box(b).hover();
  await box(b).getByRole('button', { name: '영역 삭제' }).click();
  for (const page of [a, b]) await box(page).waitFor({ state: 'detached', timeout: 15000 });
  await until(() => added().length === 0, 'the field gone from the server', 15000);
  for (const page of [a, b]) await page.getByText('실시간 공유 중').waitFor({ timeout: 15000 });
  await postsNothing();
  for (const page of [a, b]) assert.equal(await box(page).count(), 0);
  assert.equal(added().length, 0);
});

test('an edit made after a colleague\'s keeps its place on a clock two minutes behind', async () => {
  const doc = send(tokens.sender, '시계 다른 함께 쓰기', [textField('field_7000', 5), options(true)], [first, second]);
  const [a, b] = await openOn([views.first.page, views.second.page], '시계 다른 함께 쓰기');
  // A's clock runs two minutes behind.
  await a.evaluate(() => {
    const real = Date.now.bind(Date);
    window.__realNow = real;
    Date.now = () => real() - 120_000;
  });
  const input = (page) => page.getByRole('textbox', { name: '텍스트 영역' });
  await input(b).fill('B가 먼저');
  await until(async () => (await input(a).inputValue()) === 'B가 먼저', "B's text on A", 15000);
  await input(a).press('End');
  await input(a).pressSequentially(' 그리고 A가 나중');
  const want = 'B가 먼저 그리고 A가 나중';
  for (const page of [a, b]) await until(async () => (await input(page).inputValue()) === want, 'the later text on every screen', 15000);
  await until(() => serverState(doc).fields.find((f) => f.id === 'field_7000')?.value === want, 'the later text on the server', 15000);
  for (const page of [a, b]) await page.getByText('실시간 공유 중').waitFor({ timeout: 15000 });
  await postsNothing();
  for (const page of [a, b]) assert.equal(await input(page).inputValue(), want);
  assert.equal(serverState(doc).fields.find((f) => f.id === 'field_7000').value, want);
  await a.evaluate(() => {
    Date.now = window.__realNow;
  });
});

test("one teacher on two PCs sees each PC's lines on the other, and neither deletes the other's", async () => {
  const doc = send(tokens.sender, '두 PC 함께 쓰기', [textField('field_8000', 5, '메모'), options(true)], [first, second]);
  const [pc1, pc2] = await openOn([views.first.page, views.firstAgain.page], '두 PC 함께 쓰기');
  for (const page of [pc1, pc2]) await drawingOn(page);
  await drawOver(pc2, [[420, 200], [520, 230]]);
  await settledOn([pc1, pc2], doc, 1);
  await drawOver(pc1, [[100, 300], [200, 330]]);
  await settledOn([pc1, pc2], doc, 2);
  await postsNothing();
  assert.equal(strokeIds(doc).length, 2);
});

test('of two colleagues signing one field, the first keeps it and the second is told', async () => {
  const open = { id: 'field_9001', type: 'signature', x: 50, y: 40, width: 200, height: 80, label: '' };
  const doc = send(tokens.sender, '한 칸에 둘이 서명', [textField('field_9000', 5, '확인'), open, options(true)], [first, second]);
  const [a, b] = await openOn([views.first.page, views.second.page], '한 칸에 둘이 서명');
  for (const page of [a, b]) await page.getByRole('button', { name: '마우스' }).click();
  // A opens the pad first; B signs and finishes while A's pad is open.
  await a.getByRole('button', { name: /서명하기/ }).click();
  await a.getByRole('dialog', { name: '서명하기' }).waitFor();
  await signOnPad(b, /서명하기/);
  await a.locator('[data-field-id="field_9001"] img').waitFor({ timeout: 15000 });
  const pad = a.getByRole('dialog', { name: '서명하기' });
  const canvas = await pad.getByLabel('서명 입력판').boundingBox();
  await a.mouse.move(canvas.x + 40, canvas.y + 60);
  await a.mouse.down();
  await a.mouse.move(canvas.x + 300, canvas.y + 120, { steps: 8 });
  await a.mouse.up();
  await pad.getByRole('button', { name: '서명 완료' }).click();
  await a.getByText('다른 분이 이미 서명한 칸입니다. 비어 있는 서명란에 서명해 주세요.').waitFor();
  const stored = () => serverState(doc).fields.find((f) => f.id === 'field_9001');
  await until(() => stored()?.signedBy === second.id, "B's signature on the server", 15000);
  const images = async (page) => page.locator('[data-field-id="field_9001"] img').getAttribute('src');
  for (const page of [a, b]) await page.getByText('실시간 공유 중').waitFor({ timeout: 15000 });
  assert.equal(await images(a), stored().signatureData);
  assert.equal(await images(b), stored().signatureData);
  assert.equal(await a.getByRole('button', { name: '서명 지우기' }).count(), 0);
  await screenshot(a, 'velmora-sign-refused');
  await postsNothing();
});
