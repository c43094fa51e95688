import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { crc32 } from 'node:zlib';
import { bridgePage, launchBrowser, startProgram } from './harness.mjs';

// A ZIP archive of stored entries, the way an HWPX document is packed.
function zip(entries) {
  const locals = [];
  const centrals = [];
  let offset = 0;
  for (const [name, text] of entries) {
    const nameBytes = Buffer.from(name, 'utf8');
    const data = Buffer.from(text, 'utf8');
    const crc = crc32(data);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt16LE(0x0800, 6);
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(data.length, 18);
    local.writeUInt32LE(data.length, 22);
    local.writeUInt16LE(nameBytes.length, 26);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE(20, 4);
    central.writeUInt16LE(20, 6);
    central.writeUInt16LE(0x0800, 8);
    central.writeUInt32LE(crc, 16);
    central.writeUInt32LE(data.length, 20);
    central.writeUInt32LE(data.length, 24);
    central.writeUInt16LE(nameBytes.length, 28);
    central.writeUInt32LE(offset, 42);
    locals.push(local, nameBytes, data);
    centrals.push(central, nameBytes);
    offset += local.length + nameBytes.length + data.length;
  }
  const directory = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, directory, end]);
}

const paragraph = '학부모님께 현장체험학습 일정을 알려 드립니다.';
const cell = (text, col, row) =>
  `<hp:tc><hp:subList><hp:p><hp:run charPrIDRef="0"><hp:t>${text}</hp:t></hp:run></hp:p></hp:subList>` +
  `<hp:cellAddr colAddr="${col}" rowAddr="${row}"/><hp:cellSpan colSpan="1" rowSpan="1"/></hp:tc>`;
const section =
  '<?xml version="1.0" encoding="UTF-8"?>' +
  '<hs:sec xmlns:hs="http://www.hancom.co.kr/hwpml/2011/section" xmlns:hp="http://www.hancom.co.kr/hwpml/2011/paragraph">' +
  `<hp:p><hp:run charPrIDRef="0"><hp:t>${paragraph}</hp:t></hp:run></hp:p>` +
  `<hp:p><hp:run charPrIDRef="0"><hp:tbl rowCnt="2" colCnt="2"><hp:tr>${cell('날짜', 0, 0)}${cell('장소', 1, 0)}</hp:tr>` +
  `<hp:tr>${cell('5월 3일', 0, 1)}${cell('국립과학관', 1, 1)}</hp:tr></hp:tbl></hp:run></hp:p></hs:sec>`;
const hwpx = zip([
  ['mimetype', 'application/hwp+zip'],
  ['Contents/header.xml', '<?xml version="1.0" encoding="UTF-8"?><hh:head xmlns:hh="urn:h"><hh:refList/></hh:head>'],
  ['Contents/section0.xml', section],
]);
const binaryHwp = Buffer.concat([Buffer.from('d0cf11e0a1b11ae1', 'hex'), Buffer.alloc(1024)]);

test('an HWPX made here converts to PDF, an image and text through the bridge; a binary HWP does not', async () => {
  const browser = await launchBrowser();
  const program = await startProgram();
  const scratch = mkdtempSync(join(tmpdir(), 'hwp-convert-e2e-'));
  try {
    const page = await bridgePage(browser, program);
    const call = async (op, ...args) => {
      const reply = await page.evaluate(
        async ([o, a]) => (await fetch(`/bridge/call/${o}`, { method: 'POST', body: JSON.stringify(a) })).json(),
        [op, args],
      );
      assert.ok('result' in reply, JSON.stringify(reply));
      return reply.result;
    };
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
    await browser.close();
    await program.stop();
  }
});
