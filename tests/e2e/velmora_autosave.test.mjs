// A received velmora document filled half-way when the program dies: after a restart the editor
// opens it as it was sent, offers "자동저장 복구" without writing over the record, and the restore
// brings back the text and the pen line.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, makeProfile, startProgram, tearDown } from './harness.mjs';
import { loopbackPage, signInAtSchool, startFakeSchoolServer } from './fake_school_server.mjs';
import { fakeVelmora } from './fake_velmora.mjs';

const kHost = '127.0.0.141';
const school = { name: '케스트로완초등학교', code: 'S0001' };
const sender = { id: 'u-7', name: '김교사', role: 'derezor', school };
const colleague = { id: 'u-9', name: '이동료', role: 'derezor', department: '과학부', school };
const accounts = { 'colleague@school.test': { password: 'pw-colleague-1', token: 'tok-colleague', user: colleague } };
const kTitle = '방과후학교 신청서';
const kBlankPage = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAAAAAA6fptVAAAACklEQVR4nGP4DwABAQEAsTj2FAAAAABJRU5ErkJggg==';
const kField = { id: 'field_1', type: 'text', x: 10, y: 10, width: 300, height: 50, label: '보호자 성명', value: '' };

async function openReceived(page, program, modeChosen) {
  await page.goto(program.launchUrl, { waitUntil: 'domcontentloaded' });
  await signInAtSchool(page, { host: kHost, id: 'colleague@school.test', password: accounts['colleague@school.test'].password, modeChosen }, page.getByText(`안녕하세요, ${colleague.name}`));
  await page.locator('[data-page="velmora"]').first().click();
  await page.getByRole('button', { name: '문서 확인 및 서명' }).click();
  await page.getByText(`${kTitle} (서명 중)`).waitFor();
}

const kRecord = 'velmora_autosave_2';
const shots = process.env.KESTROWAN_SCREENSHOTS;
const record = (page) => page.evaluate((key) => localStorage.getItem(key), kRecord);

test('a received document filled when the program is killed is offered back after the restart', async () => {
  const velmora = fakeVelmora({ users: { 'tok-colleague': colleague } });
  velmora.docs.push({
    id: 1, owner: sender.id, title: kTitle, status: 'pending', created_at: new Date().toISOString(),
    fields_json: JSON.stringify([kField]), shared_state_json: '', background_url: '', background_images_json: JSON.stringify([kBlankPage]),
  });
  velmora.rows.push({ id: 2, doc_id: 1, user_id: colleague.id, is_signed: false, signed_at: null, form_data_json: '' });
  const server = await startFakeSchoolServer({ host: kHost, accounts, velmora });
  const profile = makeProfile();
  const browser = await launchBrowser();
  let program = await startProgram({ profile });
  try {
    const { page } = await loopbackPage(browser);
    await openReceived(page, program, false);
    await page.getByRole('textbox', { name: '보호자 성명' }).fill('김보호');
    await page.getByRole('button', { name: /전체 영역 그리기/ }).click();
    const box = await page.getByTestId('velmora-page-box').boundingBox();
    await page.mouse.move(box.x + 100, box.y + 300);
    await page.mouse.down();
    await page.mouse.move(box.x + 400, box.y + 360, { steps: 6 });
    await page.mouse.up();
    await page.getByText('자동 저장됨').waitFor();
    const left = await record(page);
    assert.equal(JSON.parse(left).fields.find((f) => f.id === kField.id).value, '김보호');

    // The program dies mid-fill and starts again on the same profile and address.
    const port = program.port;
    program.child.kill('SIGKILL');
    await program.exited;
    program = await startProgram({ profile, env: { KESTROWAN_UI_PORT: String(port) } });
    assert.equal(program.port, port);
    await openReceived(page, program, true);
    assert.equal(await page.getByRole('textbox', { name: '보호자 성명' }).inputValue(), '');
    const offer = page.getByRole('button', { name: '자동저장 복구' });
    await offer.waitFor();
    if (shots) await page.screenshot({ path: `${shots}/velmora-autosave-offer.png` });
    // Opening wrote nothing over the record.
    assert.equal(await record(page), left);

    await offer.click();
    await page.getByText('자동 저장된 편집 내용을 복구했습니다.').waitFor();
    assert.equal(await page.getByRole('textbox', { name: '보호자 성명' }).inputValue(), '김보호');
    assert.equal(await page.locator('.vm-strokes:not(.vm-strokes-live) path').count(), 1);
    await offer.waitFor({ state: 'detached' });
  } finally {
    await tearDown(browser, program, server, profile);
  }
});
