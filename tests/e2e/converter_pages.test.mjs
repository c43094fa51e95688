// The converter pages in Chromium against the real program: opened by their id in the address, an
// HWPX made here becomes a PDF download and page images named after it, and a workbook written with
// SheetJS becomes a PDF download.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import XLSX from 'xlsx';
import { loopbackPage, signInAtSchool, startSchoolScene } from './fake_school_server.mjs';
import { hwpxDocument, paragraph, table } from './hwpx_document.mjs';

const teacher = { host: '127.0.0.128', id: 'converter@school.test', password: 'pw-converter-1' };
const shots = process.env.KESTROWAN_SCREENSHOTS;

const notice = '학부모님께 현장체험학습 일정을 알려 드립니다.';
const secondPage = '준비물: 도시락, 물, 필기도구';
const hwpx = hwpxDocument(
  paragraph(notice) +
    table([
      ['날짜', '장소'],
      ['5월 3일', '국립과학관'],
    ]) +
    paragraph(secondPage, { pageBreak: true }),
);

function workbook() {
  const sheet = XLSX.utils.aoa_to_sheet([['번호', '이름', '출석'], [1, '김민수', 'O'], [2, '이서연', 'X']]);
  const book = XLSX.utils.book_new();
  XLSX.utils.book_append_sheet(book, sheet, '출석');
  return XLSX.write(book, { type: 'buffer', bookType: 'xlsx' });
}

const squeeze = (text) => text.replace(/\s+/g, '');
const pdfText = (path) => squeeze(execFileSync('pdftotext', [path, '-'], { encoding: 'utf8' }));

async function screenshot(page, name) {
  if (shots) await page.screenshot({ path: `${shots}/${name}.png` });
}

// Chooses a file through the zone's own picker, opened by a click or from the keyboard.
async function chooseThroughZone(page, zoneName, file, { keyboard = false } = {}) {
  const zone = page.getByRole('button', { name: zoneName });
  const open = keyboard ? zone.focus().then(() => page.keyboard.press('Enter')) : zone.click();
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), open]);
  await chooser.setFiles(file);
}

// Waits until `control` has the focus: the step after an action that removed the one before.
async function focusOn(control, timeout = 5000) {
  await control.waitFor({ timeout });
  const handle = await control.elementHandle();
  await control.page().waitForFunction((el) => el === document.activeElement, handle, { timeout });
}

async function saved(download, scratch) {
  const path = join(scratch, download.suggestedFilename());
  await download.saveAs(path);
  return path;
}

test('the converter pages turn an HWPX and a workbook into downloads', async () => {
  const scratch = mkdtempSync(join(tmpdir(), 'converter-pages-e2e-'));
  const scene = await startSchoolScene(teacher);
  try {
    const { page } = await loopbackPage(scene.browser);
    // The id in the address opens the page as soon as the frame appears.
    await page.goto(`${scene.program.launchUrl}#hwp-converter`, { waitUntil: 'domcontentloaded' });
    await signInAtSchool(page, teacher, page.getByRole('heading', { level: 1, name: 'HWP 문서 변환' }));
    await page.getByText('COM 등록됨').waitFor();
    await screenshot(page, 'hwp-converter-empty');

    // By keyboard alone, the focus follows the task: the chosen file's "PDF로 변환", then the download.
    await chooseThroughZone(page, 'HWP 파일을 드래그하거나 클릭하여 선택', { name: '현장체험학습 안내.hwpx', mimeType: 'application/octet-stream', buffer: hwpx }, { keyboard: true });
    await page.getByText('현장체험학습 안내.hwpx', { exact: true }).waitFor();
    await focusOn(page.getByRole('button', { name: 'PDF로 변환' }));
    await page.keyboard.press('Enter');
    await page.getByText('현장체험학습 안내.hwpx 변환 완료!').waitFor({ timeout: 60000 });
    await focusOn(page.getByRole('button', { name: '변환된 파일 다운로드' }));
    const [pdfDownload] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Enter')]);
    assert.equal(pdfDownload.suggestedFilename(), '현장체험학습 안내.hwpx.pdf');
    const pdfPath = await saved(pdfDownload, scratch);
    const text = pdfText(pdfPath);
    for (const expected of [notice, '날짜', '국립과학관', secondPage]) assert.ok(text.includes(squeeze(expected)), `${expected} in ${text}`);
    assert.match(execFileSync('pdfinfo', [pdfPath], { encoding: 'utf8' }), /^Pages:\s+2$/m);
    await page.getByText('현장체험학습 안내.hwpx.pdf 다운로드를 시작합니다.').waitFor();
    await screenshot(page, 'hwp-converter-pdf');

    await page.getByRole('button', { name: '이미지로 변환' }).click();
    await page.getByText('현장체험학습 안내.hwpx 변환 완료! (2페이지)').waitFor({ timeout: 60000 });
    const downloads = [];
    page.on('download', (d) => downloads.push(d));
    await page.getByRole('button', { name: '전체 다운로드' }).click();
    await page.getByText('2개 파일 다운로드를 시작합니다.').waitFor();
    for (let i = 0; i < 50 && downloads.length < 2; i++) await page.waitForTimeout(100);
    assert.deepEqual(downloads.map((d) => d.suggestedFilename()), ['현장체험학습 안내_1.png', '현장체험학습 안내_2.png']);
    for (const d of downloads) {
      const png = readFileSync(await saved(d, scratch));
      assert.equal(png.subarray(0, 8).toString('hex'), '89504e470d0a1a0a');
      assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [1240, 1754]);
    }
    await page.getByText('2페이지', { exact: true }).waitFor();
    await screenshot(page, 'hwp-converter-pages');

    // With a file chosen the zone is still a button that picks another; a failed conversion
    // focuses its error.
    await chooseThroughZone(page, /^현장체험학습 안내\.hwpx/, { name: '깨진 문서.hwpx', mimeType: 'application/octet-stream', buffer: Buffer.from('not a document') }, { keyboard: true });
    await focusOn(page.getByRole('button', { name: 'PDF로 변환' }));
    await page.keyboard.press('Enter');
    await focusOn(page.locator('.converter-failure'), 60000);

    // A later change of the address opens the next page.
    await page.evaluate(() => {
      window.location.hash = 'xlsx-converter';
    });
    await page.getByRole('heading', { level: 1, name: 'Excel to PDF 변환' }).waitFor();
    await screenshot(page, 'xlsx-converter-empty');
    await chooseThroughZone(page, '엑셀 파일을 클릭하여 선택', {
      name: '3학년 2반 출석.xlsx',
      mimeType: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet',
      buffer: workbook(),
    }, { keyboard: true });
    await focusOn(page.getByRole('button', { name: 'PDF로 변환하기' }));
    await page.keyboard.press('Enter');
    await page.getByText('PDF 변환 완료!').waitFor({ timeout: 120000 });
    await page.getByText('변환 성공: 3학년 2반 출석.pdf').waitFor();
    await focusOn(page.getByRole('link', { name: '결과 다운로드' }));
    const [excelDownload] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Enter')]);
    assert.equal(excelDownload.suggestedFilename(), '3학년 2반 출석.pdf');
    const excelText = pdfText(await saved(excelDownload, scratch));
    for (const expected of ['번호', '김민수', '이서연']) assert.ok(excelText.includes(expected), `${expected} in ${excelText}`);
    await screenshot(page, 'xlsx-converter-done');

    await page.evaluate(() => {
      window.location.hash = 'pptx-converter';
    });
    // From the keyboard alone: Tab from the sidebar's last button reaches the zone.
    const pptZone = page.getByRole('button', { name: 'PPT 파일을 클릭하여 선택' });
    await page.getByRole('heading', { level: 1, name: 'PPT to PDF 변환' }).waitFor();
    await page.getByRole('button', { name: '로그아웃' }).focus();
    await page.keyboard.press('Tab');
    assert.equal(await pptZone.evaluate((zone) => zone === document.activeElement), true);
    await screenshot(page, 'pptx-converter-empty');
  } finally {
    await scene.close();
    rmSync(scratch, { recursive: true, force: true });
  }
});
