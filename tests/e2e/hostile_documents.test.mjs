// Hostile documents through the bridge of the real program: each is refused (or, for a long
// paragraph, laid out whole) within a generous time, the program keeps answering after each,
// its memory stays bounded, and no work folder lands in the shared temporary folder.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { bridgePage, launchBrowser, makeProfile, startProgram, tearDown } from './harness.mjs';
import { hwpxDocument, zip } from './hwpx_document.mjs';
import { pdfOfObjects } from './pdf_file.mjs';

const deflatedZip = (entries) => zip(entries, { deflate: true });

const section = (body) =>
  '<?xml version="1.0" encoding="UTF-8"?><hs:sec xmlns:hs="urn:s" xmlns:hp="urn:p">' + body + '</hs:sec>';
const hwpxOf = (body) =>
  deflatedZip([
    ['mimetype', 'application/hwp+zip'],
    ['Contents/header.xml', '<?xml version="1.0"?><hh:head xmlns:hh="urn:h"/>'],
    ['Contents/section0.xml', section(body)],
  ]);
const nested = (depth) =>
  `<hp:p><hp:run charPrIDRef="0"><hp:t>앞${'<hp:x>'.repeat(depth)}${'</hp:x>'.repeat(depth)}뒤</hp:t></hp:run></hp:p>`;
const odtOf = (content) =>
  deflatedZip([
    ['mimetype', 'application/vnd.oasis.opendocument.text'],
    ['content.xml', content],
  ]);
const randomBytes = (n) => {
  const out = Buffer.alloc(n);
  let x = 2463534242;
  for (let i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    out[i] = x & 0xff;
  }
  return out;
};
const syllables = '가나다라마바사아자차학교';
const unbroken = Array.from({ length: 300000 }, (_, i) => syllables[i % syllables.length]).join('') + '끝맺음';

const blankPages = (n) =>
  pdfOfObjects([
    '<< /Type /Catalog /Pages 2 0 R >>',
    `<< /Type /Pages /Kids [${Array.from({ length: n }, (_, i) => `${i + 3} 0 R`).join(' ')}] /Count ${n} >>`,
    ...Array.from({ length: n }, () => '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>'),
  ]);
const pageFailed = { success: false, pdf_base64: '', pages: null, page_count: 0, error: '페이지 이미지를 생성하지 못했습니다' };
const officeFailed = (r) =>
  r.success === false && r.error.startsWith('변환 중 오류가 발생했습니다. (MS Office 확인 필요: ') && !r.error.includes('javaldx');

const cases = [
  { name: 'a text run of 200,000 nested elements (3 KB)', file: 'nested.hwpx', bytes: () => hwpxOf(nested(200000)),
    calls: [
      ['ConvertHwpToText', (r) => r.success === false && r.error === 'HWP 파일 열기 실패'],
      ['ConvertHwp:pdf', (r) => r.success === false && r.error === 'HWP 파일 열기 실패'],
      ['ConvertToPdfAndImages', (r) => assert.deepEqual(r, pageFailed) ?? true],
      // The document scripts may read it their own way; what counts is a bounded answer.
      ['ConvertToMarkdown', () => true],
    ] },
  { name: 'six million empty elements (a 60 KB archive)', file: 'empty.hwpx', bytes: () => hwpxOf('<hp:e/>'.repeat(6000000)),
    calls: [['ConvertHwpToText', (r) => r.success === false && r.error === 'HWP 파일 열기 실패']] },
  { name: 'forty sections of 400,000 empty elements, each under the caps (a 1 MB archive)', file: 'sections.hwpx',
    bytes: () => deflatedZip([
      ['mimetype', 'application/hwp+zip'],
      ['Contents/header.xml', '<?xml version="1.0"?><hh:head xmlns:hh="urn:h"/>'],
      ...Array.from({ length: 40 }, (_, i) => [`Contents/section${i}.xml`, section('<hp:p/>' + '<hp:e/>'.repeat(400000))]),
    ]),
    calls: [
      ['ConvertHwpToText', (r) => r.success === false && r.error === 'HWP 파일 열기 실패 (문서가 너무 커서 열 수 없습니다)'],
      ['ConvertHwp:pdf', (r) => r.success === false && r.error === 'HWP 파일 열기 실패 (문서가 너무 커서 열 수 없습니다)'],
    ] },
  { name: 'an ODT whose content.xml expands to 200 MiB', file: 'bomb.odt',
    bytes: () => odtOf(Buffer.concat([Buffer.from('<text:p>'), Buffer.alloc(200 << 20, 0x20), Buffer.from('</text:p>')])),
    calls: [['ConvertToMarkdown', (r) => assert.deepEqual(r, { success: false, text: '', error: '내용 읽기 실패' }) ?? true]] },
  { name: 'a PDF of one 7200 x 7200 pt page', file: 'poster.pdf',
    bytes: () => pdfOfObjects(['<< /Type /Catalog /Pages 2 0 R >>', '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
      '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 7200 7200] >>']),
    calls: [['ConvertToPdfAndImages', (r) => assert.deepEqual(r, pageFailed) ?? true]] },
  { name: 'a PDF of 3,000 blank pages (300 KB)', file: 'many.pdf', bytes: () => blankPages(3000),
    calls: [['ConvertToPdfAndImages', (r) =>
      assert.deepEqual(r, { ...pageFailed, error: '페이지 이미지를 생성하지 못했습니다 (500쪽을 넘는 문서입니다)' }) ?? true]] },
  { name: 'a PDF of 10 blank pages', file: 'ten.pdf', bytes: () => blankPages(10),
    calls: [['ConvertToPdfAndImages', (r) => r.success === true && r.pages.length === 10]] },
  { name: 'random bytes named .xlsx', file: 'random.xlsx', bytes: () => randomBytes(20000),
    calls: [['ConvertExcelToPdf', officeFailed], ['ConvertToPdfAndImages', (r) => r.success === false]] },
  { name: 'plain text named .pptx', file: 'text.pptx', bytes: () => Buffer.from('가정통신문\n일정 안내\n'),
    calls: [['ConvertPptToPdf', officeFailed]] },
  { name: 'a Korean paragraph of 300,000 characters without a blank', file: 'long.hwpx',
    bytes: () => hwpxDocument(`<hp:p><hp:run charPrIDRef="0"><hp:t>${unbroken}</hp:t></hp:run></hp:p>`),
    calls: [['ConvertHwp:pdf', (r, scratch) => {
      assert.equal(r.success, true, r.error);
      writeFileSync(join(scratch, 'long.pdf'), Buffer.from(r.data, 'base64'));
      const text = execFileSync('pdftotext', [join(scratch, 'long.pdf'), '-'], { encoding: 'utf8', maxBuffer: 64 << 20 });
      const read = text.replace(/\s+/g, '');
      // Compared without printing 300,000 characters on a failure.
      assert.equal(read.length, unbroken.length);
      assert.ok(read === unbroken, 'the PDF holds the paragraph whole and in order');
      return true;
    }]] },
];

test('hostile documents are refused or handled in bounded time and memory, and the program keeps answering', async () => {
  const profile = makeProfile();
  const tmp = profile.TMPDIR ?? join(profile.root, 'tmp');
  mkdirSync(tmp, { recursive: true });
  // What a run that crashed in the middle of a job left behind.
  const leftover = join(profile.HOME, '.kestrowan', 'work', 'run-crashed');
  mkdirSync(leftover, { recursive: true });
  writeFileSync(join(leftover, '학생명단.hwpx'), 'copy of a document');

  const browser = await launchBrowser();
  const program = await startProgram({ profile, env: { TMPDIR: tmp } });
  try {
    const page = await bridgePage(browser, program);
    const call = async (op, args, limitMs) => {
      const started = Date.now();
      const reply = await page.evaluate(
        async ([o, a]) => (await fetch(`/bridge/call/${o}`, { method: 'POST', body: JSON.stringify(a) })).json(),
        [op, args],
      );
      assert.ok(Date.now() - started < limitMs, `${op} took ${Date.now() - started} ms`);
      assert.ok('result' in reply, JSON.stringify(reply));
      return reply.result;
    };
    assert.equal(existsSync(leftover), false, 'the crashed run\'s folder is removed at start');

    for (const c of cases) {
      const bytes = c.bytes();
      const base64 = bytes.toString('base64');
      for (const [named, check] of c.calls) {
        const [op, type] = named.split(':');
        const args = type ? [c.file, base64, type] : [c.file, base64];
        const result = await call(op, args, 120000);
        assert.ok(check(result, profile.root), `${c.name}: ${op} answered ${JSON.stringify(result).slice(0, 300)}`);
        // Still answering at once.
        assert.deepEqual(await call('ConvertToMarkdown', ['a.txt', Buffer.from('ok').toString('base64')], 5000), {
          success: true, text: 'ok',
        });
      }
    }
    const status = readFileSync(`/proc/${program.child.pid}/status`, 'utf8');
    const peakKb = Number(status.match(/VmHWM:\s+(\d+)/)[1]);
    assert.ok(peakKb < 1536 * 1024, `peak resident ${peakKb} kB`);

    // Every work folder lay under the private one: nothing of ours in the shared temporary folder.
    // (LibreOffice's own temporary files, lu….tmp, go with its run too.)
    const ours = /^((hwp|hwptext|hwppages|hwpwork|pdfconv|officeconv|officeprofile|velmora_upload|preview)_|lu\w+\.tmp$)/;
    assert.deepEqual(readdirSync(tmp).filter((n) => ours.test(n)), []);
    const runs = readdirSync(join(profile.HOME, '.kestrowan', 'work'));
    assert.equal(runs.length, 1, runs.join(', '));
    assert.match(runs[0], /^run-/);
    await page.close();
  } finally {
    await tearDown(browser, program, profile);
  }
});
