// The velmora page end to end: a three-page PDF drawn by cairo imported in Chromium, pages 1 and 3
// kept and shown from the page cache; a signature and a stamp registered and found again after a
// restart; an HWPX chosen in the scripted dialog delivered to the school server as its PDF.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { callFromPage } from './harness.mjs';
import { pdfOfObjects } from './pdf_file.mjs';
import { loopbackPage, signInAtSchool, startSchoolScene } from './fake_school_server.mjs';

const teacher = { host: '127.0.0.136', id: 'velmora@school.test', password: 'pw-velmora-1' };
const shots = process.env.KESTROWAN_SCREENSHOTS;

async function screenshot(page, name) {
  if (shots) await page.screenshot({ path: `${shots}/${name}.png` });
}

// A PDF whose pages differ: page N carries N dark bars, so each rendered page is its own image.
function barsPdf(pages) {
  const objects = ['<< /Type /Catalog /Pages 2 0 R >>'];
  const kids = Array.from({ length: pages }, (_, i) => `${3 + 2 * i} 0 R`).join(' ');
  objects.push(`<< /Type /Pages /Kids [${kids}] /Count ${pages} >>`);
  for (let i = 0; i < pages; i++) {
    const bars = Array.from({ length: i + 1 }, (_, b) => `0.2 g ${60 + b * 90} 600 60 180 re f`).join('\n');
    objects.push(`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents ${4 + 2 * i} 0 R >>`);
    objects.push(`<< /Length ${bars.length} >>\nstream\n${bars}\nendstream`);
  }
  return pdfOfObjects(objects);
}

// An HWPX document of one paragraph, packed by the zip tool with its mimetype first and stored.
function hwpxFile(dir, name) {
  const src = join(dir, 'hwpx-src');
  mkdirSync(join(src, 'Contents'), { recursive: true });
  writeFileSync(join(src, 'mimetype'), 'application/hwp+zip');
  writeFileSync(join(src, 'Contents', 'header.xml'), '<?xml version="1.0" encoding="UTF-8"?><hh:head xmlns:hh="urn:h"><hh:refList/></hh:head>');
  writeFileSync(
    join(src, 'Contents', 'section0.xml'),
    '<?xml version="1.0" encoding="UTF-8"?><hs:sec xmlns:hs="http://www.hancom.co.kr/hwpml/2011/section" ' +
      'xmlns:hp="http://www.hancom.co.kr/hwpml/2011/paragraph"><hp:p><hp:run charPrIDRef="0">' +
      '<hp:t>현장체험학습 계획서</hp:t></hp:run></hp:p></hs:sec>',
  );
  const out = join(dir, name);
  execFileSync('zip', ['-X', '-0', '-q', out, 'mimetype'], { cwd: src });
  execFileSync('zip', ['-X', '-q', '-r', out, 'Contents'], { cwd: src });
  return out;
}

// The file part's name and the first bytes of its content, read from a multipart body.
function uploadedFile(body) {
  const head = body.match(/name="file"; filename="([^"]*)"\r\nContent-Type: ([^\r]*)\r\n\r\n/);
  if (!head) return null;
  const start = head.index + head[0].length;
  return { filename: head[1], contentType: head[2], start: body.slice(start, start + 5) };
}

async function openVelmora(page) {
  await page.locator('[data-page="velmora"]').first().click();
  await page.getByRole('heading', { name: '전자문서 및 서명' }).waitFor();
}

test('a cairo PDF becomes two chosen pages; signature and stamp survive a restart; an HWPX goes up as PDF', async () => {
  const scratch = mkdtempSync(join(tmpdir(), 'velmora-e2e-'));
  const answers = join(scratch, 'dialog-answers');
  writeFileSync(answers, '');
  const uploads = [];
  const scene = await startSchoolScene(teacher, {
    env: { KESTROWAN_DIALOG_ANSWERS: answers },
    routes: {
      'POST /api/core/files/upload': (entry) => {
        const file = uploadedFile(entry.body);
        uploads.push({ ...file, authorization: entry.authorization, body: entry.body });
        return [201, { id: `file-${uploads.length}`, file_name: file?.filename ?? '', content_type: 'application/pdf', size: 1 }];
      },
    },
  });
  try {
    writeFileSync(join(scratch, 'plain.pdf'), barsPdf(3));
    execFileSync('pdftocairo', ['-pdf', join(scratch, 'plain.pdf'), join(scratch, '현장체험 안내.pdf')]);

    const { page } = await loopbackPage(scene.browser);
    const cacheReads = [];
    page.on('request', (req) => {
      if (req.url().endsWith('/bridge/call/GetConvertedPage')) cacheReads.push(JSON.parse(req.postData()));
    });
    await page.goto(scene.program.launchUrl, { waitUntil: 'domcontentloaded' });
    await signInAtSchool(page, teacher);
    await openVelmora(page);
    await screenshot(page, 'velmora-list');

    await page.getByRole('button', { name: '새 문서 작성' }).click();
    await page.getByRole('heading', { name: '새 문서 작성 및 양식 선택' }).waitFor();
    await page.getByTestId('velmora-file-input').setInputFiles(join(scratch, '현장체험 안내.pdf'));
    await page.getByRole('button', { name: '이 파일로 문서 작성하기' }).waitFor();
    await screenshot(page, 'velmora-selector');
    await page.getByRole('button', { name: '이 파일로 문서 작성하기' }).click();
    await page.getByRole('heading', { name: '📄 발송할 특정 페이지 선택' }).waitFor();
    await page.getByText('변환 완료! (3페이지)').waitFor();
    const thumbs = page.locator('.velmora-thumb');
    assert.equal(await thumbs.count(), 3);
    await page.locator('.velmora-thumb img').nth(2).waitFor();
    await screenshot(page, 'velmora-pages');

    // Every page was drawn in the page and stored in one import session.
    const sessions = new Set(cacheReads.map(([s]) => s));
    assert.equal(sessions.size, 1);
    const [session] = sessions;
    assert.match(session, /^doc_\d+_[0-9a-z]{6}$/);
    const stored = [];
    for (const i of [0, 1, 2]) {
      const reply = await callFromPage(page, 'GetConvertedPage', session, i);
      assert.equal(reply.result.success, true);
      stored.push(reply.result.base64);
    }
    assert.equal(new Set(stored).size, 3, 'three different page images');
    assert.equal(Buffer.from(stored[0], 'base64').subarray(0, 4).toString(), 'RIFF', 'stored as WebP');

    // Page 2 left out from the keyboard.
    const second = page.getByRole('button', { name: /2 페이지/ });
    await second.focus();
    await page.keyboard.press('Space');
    assert.equal(await second.getAttribute('aria-pressed'), 'false');
    await page.getByRole('button', { name: '선택 완료 및 디자인 시작' }).click();
    const box = page.getByTestId('velmora-page-box');
    await box.locator('img').nth(1).waitFor();
    const sources = await box.locator('img').evaluateAll((imgs) => imgs.map((i) => i.getAttribute('src')));
    assert.deepEqual(sources, [`data:image/webp;base64,${stored[0]}`, `data:image/webp;base64,${stored[2]}`]);
    await screenshot(page, 'velmora-designer');
    await box.getByText('PAGE 2').scrollIntoViewIfNeeded();
    await screenshot(page, 'velmora-designer-band');

    // A signature drawn on the pad and a stamp made from a name. Leaving the untitled document
    // drops it once the page's confirmation is answered.
    await page.getByLabel('목록으로').click();
    await page.getByRole('dialog', { name: '확인창' }).getByRole('button', { name: '확인' }).click();
    await page.getByRole('button', { name: '서명 등록' }).click();
    const sigDialog = page.getByRole('dialog', { name: '서명 등록' });
    const pad = sigDialog.getByLabel('서명 입력 영역');
    const at = await pad.boundingBox();
    await page.mouse.move(at.x + 100, at.y + 150);
    await page.mouse.down();
    for (const [dx, dy] of [[160, 100], [220, 190], [300, 120], [380, 170]]) await page.mouse.move(at.x + dx, at.y + dy, { steps: 4 });
    await page.mouse.up();
    await sigDialog.getByRole('button', { name: '서명 등록' }).click();
    await page.getByText('서명이 등록되었습니다.').waitFor();
    await sigDialog.getByText('기본 서명').waitFor();
    await screenshot(page, 'velmora-signature');
    await sigDialog.getByRole('button', { name: '닫기', exact: true }).click();

    await page.getByRole('button', { name: '도장 등록' }).click();
    const stampDialog = page.getByRole('dialog', { name: '도장 등록' });
    await stampDialog.getByLabel('사용할 이름 (최대 4자)').fill('김교사');
    await stampDialog.getByRole('radio', { name: '사각 궁서체' }).click();
    await stampDialog.getByRole('button', { name: '도장 등록' }).click();
    await page.getByText('도장이 등록되었습니다.').waitFor();
    await stampDialog.getByText('기본 도장').waitFor();
    await screenshot(page, 'velmora-stamp');
    // Tab keeps the focus inside the dialog; Escape closes it.
    for (let i = 0; i < 12; i++) await page.keyboard.press('Tab');
    assert.ok(await stampDialog.evaluate((d) => d.contains(document.activeElement)));
    await page.keyboard.press('Escape');
    await stampDialog.waitFor({ state: 'detached' });

    const signature = (await callFromPage(page, 'LoadDerezorAsset', 'signature', 'u-7')).result;
    const stamp = (await callFromPage(page, 'LoadDerezorAsset', 'stamp', 'u-7')).result;
    const signatures = JSON.parse(signature);
    assert.equal(signatures.length, 1);
    assert.ok(signatures[0][0].points.length > 5);
    assert.equal(signatures[0][0].size, 1);
    assert.match(JSON.parse(stamp)[0], /^data:image\/png;base64,/);

    // After a restart both are still there, in the store and in the dialogs.
    await scene.restart();
    const again = (await loopbackPage(scene.browser)).page;
    await again.goto(scene.program.launchUrl, { waitUntil: 'domcontentloaded' });
    await signInAtSchool(again, { ...teacher, modeChosen: true });
    await openVelmora(again);
    await again.getByRole('button', { name: '서명 등록' }).click();
    await again.getByRole('dialog', { name: '서명 등록' }).getByText('기본 서명').waitFor();
    await again.keyboard.press('Escape');
    await again.getByRole('button', { name: '도장 등록' }).click();
    await again.getByRole('dialog', { name: '도장 등록' }).getByText('기본 도장').waitFor();
    assert.equal((await callFromPage(again, 'LoadDerezorAsset', 'stamp', 'u-7')).result, stamp);
    await again.keyboard.press('Escape');

    // The document upload: an HWPX from the dialog arrives as the PDF named after it.
    const hwpx = hwpxFile(scratch, 'Plan.HWPX');
    writeFileSync(answers, `${hwpx}\n`);
    const result = (await callFromPage(again, 'SelectAndUploadDoc')).result;
    assert.equal(result.success, true, JSON.stringify(result));
    assert.equal(result.file_name, 'Plan.pdf');
    assert.equal(result.url, `http://${teacher.host}:5200/api/core/files/file-1`);
    assert.equal(uploads.length, 1);
    assert.equal(uploads[0].filename, 'Plan.pdf');
    assert.equal(uploads[0].contentType, 'application/octet-stream');
    assert.equal(uploads[0].start, '%PDF-');
    assert.equal(uploads[0].authorization, `Bearer tok-${teacher.host}`);
    assert.match(uploads[0].body, /name="plugin_id"\r\n\r\nmessenger\r\n/);
    assert.match(uploads[0].body, /name="storage"\r\n\r\nauto\r\n/);
    assert.match(scene.program.output(), /\[Velmora\] Successfully uploaded Plan\.pdf to server/);
    assert.equal(readFileSync(answers, 'utf8'), '', 'the dialog took its answer');
  } finally {
    await scene.close();
    rmSync(scratch, { recursive: true, force: true });
  }
});
