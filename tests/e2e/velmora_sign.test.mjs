// A velmora document end to end, two teachers on two programs against one school server: the
// sender imports a two-page PDF, lays a text field and a signature field for a colleague, draws a
// pen line and sends; the colleague opens it, signs on the pad and submits; the sender's status
// view shows the signature and the result viewer draws it over the pages.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchBrowser, makeProfile, startProgram, tearDown } from './harness.mjs';
import { pdfOfObjects } from './pdf_file.mjs';
import { loopbackPage, signInAtSchool, startFakeSchoolServer } from './fake_school_server.mjs';
import { fakeVelmora } from './fake_velmora.mjs';

const kHost = '127.0.0.140';
const school = { name: '케스트로완초등학교', code: 'S0001' };
const sender = { id: 'u-7', name: '김교사', role: 'derezor', department: '3학년부', grade: 3, class_num: 2, school };
const colleague = { id: 'u-9', name: '이동료', role: 'derezor', department: '과학부', school };
const accounts = {
  'sender@school.test': { password: 'pw-sender-1', token: 'tok-sender', user: sender },
  'colleague@school.test': { password: 'pw-colleague-1', token: 'tok-colleague', user: colleague },
};
const shots = process.env.KESTROWAN_SCREENSHOTS;
const kTitle = '현장체험학습 동의서';

async function screenshot(page, name) {
  if (shots) await page.screenshot({ path: `${shots}/${name}.png` });
}

// Two A4 pages, each with its own dark bar, so the rendered pages differ.
function twoPagePdf() {
  const objects = ['<< /Type /Catalog /Pages 2 0 R >>', '<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>'];
  for (let i = 0; i < 2; i++) {
    const bar = `0.2 g ${80 + i * 200} 640 160 60 re f`;
    objects.push(`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents ${4 + 2 * i} 0 R >>`);
    objects.push(`<< /Length ${bar.length} >>\nstream\n${bar}\nendstream`);
  }
  return pdfOfObjects(objects);
}

async function signedIn(browser, program, login, user) {
  const { context, page } = await loopbackPage(browser);
  await page.goto(program.launchUrl, { waitUntil: 'domcontentloaded' });
  await signInAtSchool(page, { host: kHost, id: login, password: accounts[login].password }, page.getByText(`안녕하세요, ${user.name}`));
  await page.locator('[data-page="velmora"]').first().click();
  await page.getByRole('heading', { name: '전자문서 및 서명' }).waitFor();
  return { context, page };
}

// A drag of the mouse along the given page-box points (in page-box pixels at zoom 1).
async function drawOver(page, box, points) {
  const rect = await box.boundingBox();
  await page.mouse.move(rect.x + points[0][0], rect.y + points[0][1]);
  await page.mouse.down();
  for (const [x, y] of points.slice(1)) await page.mouse.move(rect.x + x, rect.y + y, { steps: 4 });
  await page.mouse.up();
}

test('a document signed by a colleague comes back to its sender with the signature', async () => {
  const scratch = mkdtempSync(join(tmpdir(), 'velmora-sign-e2e-'));
  const velmora = fakeVelmora({ users: { 'tok-sender': sender, 'tok-colleague': colleague } });
  const server = await startFakeSchoolServer({ host: kHost, accounts, velmora });
  const profiles = [makeProfile(), makeProfile()];
  const programs = [];
  const browser = await launchBrowser();
  try {
    programs.push(await startProgram({ profile: profiles[0] }), await startProgram({ profile: profiles[1] }));
    writeFileSync(join(scratch, 'plain.pdf'), twoPagePdf());
    execFileSync('pdftocairo', ['-pdf', join(scratch, 'plain.pdf'), join(scratch, '체험학습 안내.pdf')]);

    // The sender prepares the document.
    const { page } = await signedIn(browser, programs[0], 'sender@school.test', sender);
    await page.getByRole('button', { name: '새 문서 작성' }).click();
    await page.getByTestId('velmora-file-input').setInputFiles(join(scratch, '체험학습 안내.pdf'));
    await page.getByRole('button', { name: '이 파일로 문서 작성하기' }).click();
    await page.getByText('변환 완료! (2페이지)').waitFor();
    await page.getByRole('button', { name: '선택 완료 및 디자인 시작' }).click();
    const box = page.getByTestId('velmora-page-box');
    await box.locator('img').nth(1).waitFor();
    await page.getByLabel('문서 제목').fill(kTitle);

    await page.getByRole('button', { name: /텍스트 영역 추가/ }).click();
    await page.getByRole('textbox', { name: '텍스트 영역' }).fill('보호자 확인란');
    await page.getByRole('button', { name: /서명 영역 추가/ }).click();
    // Both fields start at 10 %; the signature field goes lower on the first page.
    const signButton = page.getByRole('button', { name: /서명하기/ });
    const at = await signButton.boundingBox();
    await page.mouse.move(at.x + 20, at.y + 20);
    await page.mouse.down();
    await page.mouse.move(at.x + 320, at.y + 220, { steps: 6 });
    await page.mouse.up();

    // Recipients are chosen first, then the field is meant for one of them.
    await page.getByRole('button', { name: '발송하기' }).click();
    const picker = page.getByRole('dialog', { name: /수신자 선택/ });
    await picker.getByRole('button', { name: '교사 펼치기' }).click();
    await picker.getByRole('button', { name: '과학부 펼치기' }).click();
    await picker.getByRole('checkbox', { name: /이동료/ }).check();
    await picker.getByText('1명 선택됨').waitFor();
    await screenshot(page, 'velmora-picker');
    await picker.getByRole('button', { name: '취소' }).click();
    await page.getByTitle('수신자 지정').click();
    await page.getByRole('menuitem', { name: '이동료' }).click();
    await page.getByText('이동료 서명란').waitFor();

    await page.getByRole('button', { name: /전체 영역 그리기/ }).click();
    await drawOver(page, box, [[120, 520], [300, 580], [520, 510], [700, 580]]);
    await page.getByRole('button', { name: /마우스/ }).click();
    await screenshot(page, 'velmora-designer');

    await page.getByRole('button', { name: '발송하기' }).click();
    await page.getByRole('dialog', { name: /수신자 선택/ }).getByRole('button', { name: '발송하기' }).click();
    await page.getByText(`'${kTitle}' 문서 발송이 완료되었습니다!`).waitFor();

    assert.equal(velmora.docs.length, 1);
    const sent = velmora.docs[0];
    assert.equal(sent.title, kTitle);
    assert.equal(sent.background_url, '');
    const pages = JSON.parse(sent.background_images_json);
    assert.equal(pages.length, 2);
    for (const p of pages) assert.match(p, /^data:image\/webp;base64,/);
    assert.notEqual(pages[0], pages[1]);
    const fields = JSON.parse(sent.fields_json);
    // The import's options field of a document of several pages, the two fields, then the send's.
    assert.deepEqual(fields.map((f) => f.type), ['text', 'text', 'signature', 'text', 'signature']);
    assert.deepEqual(fields.map((f) => f.id).filter((id) => !id.startsWith('field_')), ['canvas_overlay_meta', 'META_OPTIONS', 'derezor_canvas_overlay']);
    assert.deepEqual(fields.slice(-2).map((f) => f.id), ['META_OPTIONS', 'derezor_canvas_overlay']);
    const [, text, sign, , overlay] = fields;
    assert.equal(text.value, '보호자 확인란');
    assert.equal(sign.assignedRecipientId, 'u-9');
    assert.ok(sign.y > 15, `moved down: ${sign.y}`);
    assert.equal(overlay.height, 2262);
    assert.equal(JSON.parse(overlay.signatureData).length, 1);
    assert.deepEqual(sent.target_user_ids, ['u-9']);
    assert.equal(sent.requires_signature, true);

    // The colleague signs on the other program.
    const other = await signedIn(browser, programs[1], 'colleague@school.test', colleague);
    await other.page.getByRole('button', { name: '문서 확인 및 서명' }).click();
    await other.page.getByText(`${kTitle} (서명 중)`).waitFor();
    await other.page.getByRole('button', { name: /이동료 서명란/ }).click();
    const pad = other.page.getByRole('dialog', { name: '서명하기' });
    const canvas = await pad.getByLabel('서명 입력판').boundingBox();
    await other.page.mouse.move(canvas.x + 40, canvas.y + 140);
    await other.page.mouse.down();
    for (const [x, y] of [[120, 60], [200, 150], [300, 50], [360, 130]]) await other.page.mouse.move(canvas.x + x, canvas.y + y, { steps: 5 });
    await other.page.mouse.up();
    await screenshot(other.page, 'velmora-pad');
    await pad.getByRole('button', { name: '서명 완료' }).click();
    await other.page.locator('.vm-field-signature img').waitFor();
    await screenshot(other.page, 'velmora-signer');
    await other.page.getByRole('button', { name: '작성 완료 및 제출' }).click();
    await other.page.getByRole('dialog', { name: '확인창' }).getByRole('button', { name: '확인' }).click();
    await other.page.getByText('제출 완료!').waitFor();
    await other.page.getByText('서명완료').waitFor();

    const row = velmora.rows[0];
    assert.equal(row.is_signed, true);
    const form = JSON.parse(row.form_data_json);
    const signature = form.find((f) => f.id === sign.id);
    assert.match(signature.signatureData, /^data:image\/png;base64,/);
    assert.ok(!form.some((f) => f.id === 'derezor_canvas_overlay'), 'the sender overlay is not handed back');

    // The sender sees it signed and looks at the result.
    await page.locator('[data-page="dashboard"]').first().click();
    await page.locator('[data-page="velmora"]').first().click();
    await page.getByRole('button', { name: '진행 완료' }).click();
    const status = page.getByRole('dialog', { name: '전송 및 서명 현황' });
    await status.getByText(/서명 완료: /).waitFor();
    await status.getByText('이동료').waitFor();
    await screenshot(page, 'velmora-status');
    await status.getByRole('button', { name: '결과 확인' }).click();
    const viewer = page.getByRole('dialog', { name: `${kTitle} - 결과 확인` });
    const shown = viewer.locator(`[data-field-id="${sign.id}"] img`);
    await shown.waitFor();
    assert.equal(await shown.getAttribute('src'), signature.signatureData);
    await viewer.locator('.vm-page img').nth(1).waitFor();
    await screenshot(page, 'velmora-result');
  } finally {
    await tearDown(browser, ...programs, server, ...profiles);
    rmSync(scratch, { recursive: true, force: true });
  }
});
