import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { bridgePage, launchBrowser, resultFromPage, startProgram, tearDown } from './harness.mjs';
import { hwpxDocument, paragraph as hwpxParagraph, table } from './hwpx_document.mjs';

const paragraph = '학부모님께 현장체험학습 일정을 알려 드립니다.';
const hwpx = hwpxDocument(
  hwpxParagraph(paragraph) +
    table([
      ['날짜', '장소'],
      ['5월 3일', '국립과학관'],
    ]),
);
const binaryHwp = Buffer.concat([Buffer.from('d0cf11e0a1b11ae1', 'hex'), Buffer.alloc(1024)]);

test('an HWPX made here converts to PDF, an image and text through the bridge; a binary HWP does not', async () => {
  const browser = await launchBrowser();
  const program = await startProgram();
  const scratch = mkdtempSync(join(tmpdir(), 'hwp-convert-e2e-'));
  try {
    const page = await bridgePage(browser, program);
    const call = (op, ...args) => resultFromPage(page, op, ...args);
    const base64 = hwpx.toString('base64');

    const pdf = await call('ConvertHwp', '안내/현장체험학습.hwpx', base64, 'pdf');
    assert.equal(pdf.success, true, pdf.error);
    assert.equal(pdf.file_name, '안내/현장체험학습.hwpx.pdf');
    const pdfBytes = Buffer.from(pdf.data, 'base64');
    assert.equal(pdf.size, pdfBytes.length);
    assert.equal(pdfBytes.subarray(0, 5).toString('latin1'), '%PDF-');
    writeFileSync(join(scratch, 'out.pdf'), pdfBytes);
    const text = execFileSync('pdftotext', [join(scratch, 'out.pdf'), '-'], { encoding: 'utf8' }).replace(/\s+/g, '');
    for (const expected of [paragraph, '날짜', '장소', '5월3일', '국립과학관']) {
      assert.ok(text.includes(expected.replace(/\s+/g, '')), `${expected} in ${text}`);
    }

    const image = await call('ConvertHwp', '현장체험학습.hwpx', base64, 'image');
    assert.equal(image.success, true, image.error);
    assert.equal(image.file_name, '현장체험학습.hwpx.png');
    const png = Buffer.from(image.data, 'base64');
    assert.equal(png.subarray(0, 8).toString('hex'), '89504e470d0a1a0a');
    assert.equal(png.readUInt32BE(16), 1241);
    assert.equal(png.readUInt32BE(20), 1754);

    const extracted = await call('ConvertHwpToText', '현장체험학습.hwpx', base64);
    assert.deepEqual(extracted, { success: true, text: `${paragraph}\r\n\r\n날짜\r\n장소\r\n5월 3일\r\n국립과학관\r\n` });

    const binary = await call('ConvertHwp', '옛문서.hwp', binaryHwp.toString('base64'), 'pdf');
    assert.deepEqual(binary, { success: false, file_name: '', data: '', size: 0, error: 'HWP 파일 열기 실패' });
    assert.deepEqual(await call('ConvertHwp', 'x.hwp', '@@@', 'pdf'), {
      success: false, file_name: '', data: '', size: 0, error: '데이터 디코딩 실패',
    });

    assert.deepEqual(await call('CheckHancom'), { installed: true, path: 'Registry', version: 'COM 등록됨' });
    assert.match(program.output(), /\[HWP-Worker\] Total convert time: .* \(success=true\)/);
    await page.close();
  } finally {
    rmSync(scratch, { recursive: true, force: true });
    await tearDown(browser, program);
  }
});
