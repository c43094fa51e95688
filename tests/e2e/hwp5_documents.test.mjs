// Binary HWP 5.x documents end to end. Every fixture is first read by an independent reader from
// npm (@ohah/hwpjs), so a fault of our reader cannot hide behind the same fault in the files; then
// the program converts, extracts, previews, fills and imports them, and the filled copy is read
// back by both readers.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { toMarkdown } from '@ohah/hwpjs';
import { everyObject } from './independent_reader.mjs';
import { bridgePage, callFromPage, launchBrowser, makeProfile, resultFromPage, startProgram, tearDown } from './harness.mjs';
import { signedInPage, startFakeSchoolServer } from './fake_school_server.mjs';
import { expectedText, fixtures } from './hwp5_fixtures.mjs';

const fixtureDir = join(dirname(fileURLToPath(import.meta.url)), '..', 'fixtures', 'hwp5');
const readable = Object.keys(expectedText);
const shots = process.env.KESTROWAN_SCREENSHOTS;

async function screenshot(page, name) {
  if (shots) await page.screenshot({ path: `${shots}/${name}.png` });
}

// The text lines of the independent reader's Markdown: the heading it adds dropped, table rows
// split into cells, emphasis marks removed.
function independentLines(bytes) {
  const lines = toMarkdown(bytes).markdown.split('\n');
  const body = lines.slice(lines.findIndex((l) => l.startsWith('**버전**')) + 1);
  const out = [];
  for (const line of body) {
    if (/^\|[-| ]+\|$/.test(line.trim())) continue;
    const cells = line.trim().startsWith('|') ? line.split('|') : [line];
    for (const cell of cells) {
      const text = cell.replaceAll('**', '').trim();
      if (text) out.push(text);
    }
  }
  return out;
}

const ourLines = (text) => text.split('\r\n').map((l) => l.trim()).filter(Boolean);

// Paper of each section as the independent reader sees it, in points, the way it is laid out.
function independentPapers(bytes) {
  const papers = [];
  everyObject(bytes, (v) => {
    if (!v.page_def?.paper_width) return;
    const { paper_width: w, paper_height: h, attributes } = v.page_def;
    const landscape = attributes.paper_direction === 'horizontal';
    papers.push(landscape ? [h / 100, w / 100] : [w / 100, h / 100]);
  });
  return papers;
}

function pdfPapers(path) {
  const info = execFileSync('pdfinfo', ['-f', '1', '-l', '999', path], { encoding: 'utf8' });
  return [...info.matchAll(/^Page\s+\d+ size:\s+([\d.]+) x ([\d.]+) pts/gm)].map((m) => [Number(m[1]), Number(m[2])]);
}

test('the fixtures are what their script makes, and the independent reader finds their text and paper', () => {
  const made = fixtures();
  assert.deepEqual(readdirSync(fixtureDir).filter((f) => f.endsWith('.hwp')).sort(), Object.keys(made).sort());
  for (const [name, bytes] of Object.entries(made)) {
    assert.ok(readFileSync(join(fixtureDir, name)).equals(bytes), `${name} is made by hwp5_fixtures.mjs`);
  }
  for (const name of readable) {
    // The independent reader puts a footer before the paragraph that holds it; we put it after.
    const order = name === 'furniture.hwp' ? (lines) => [...lines].sort() : (lines) => lines;
    assert.deepEqual(order(independentLines(made[name])), order(ourLines(expectedText[name])), name);
  }
  assert.deepEqual(independentPapers(made['two_sections.hwp']), [[595.28, 841.86], [728.5, 515.91]]);
  // The locked ones are well-formed documents: only their flags keep us out.
  assert.deepEqual(independentLines(made['password.hwp']), ['암호 문서']);
});

test('binary HWPs convert, extract, preview and fill through the bridge; locked ones are refused', async () => {
  const browser = await launchBrowser();
  const profile = makeProfile();
  const program = await startProgram({ profile });
  const scratch = mkdtempSync(join(tmpdir(), 'hwp5-e2e-'));
  try {
    const page = await bridgePage(browser, program);
    const call = (op, ...args) => resultFromPage(page, op, ...args);
    const file = (name) => readFileSync(join(fixtureDir, name));

    for (const name of readable) {
      const bytes = file(name);
      const base64 = bytes.toString('base64');
      const text = await call('ConvertHwpToText', name, base64);
      assert.deepEqual(text, { success: true, text: expectedText[name] }, name);
      const order = name === 'furniture.hwp' ? (lines) => [...lines].sort() : (lines) => lines;
      assert.deepEqual(order(ourLines(text.text)), order(independentLines(bytes)), `${name}: our text is the independent reader's`);

      const pdf = await call('ConvertHwp', `안내/${name}`, base64, 'pdf');
      assert.equal(pdf.success, true, `${name}: ${pdf.error}`);
      assert.equal(pdf.file_name, `안내/${name}.pdf`);
      const pdfPath = join(scratch, `${name}.pdf`);
      writeFileSync(pdfPath, Buffer.from(pdf.data, 'base64'));
      const printed = execFileSync('pdftotext', [pdfPath, '-'], { encoding: 'utf8' }).replace(/\s+/g, '');
      for (const line of ourLines(expectedText[name])) {
        // Page furniture is text, but the layout leaves it off the page.
        if (line === '바닥글 글자') assert.ok(!printed.includes('바닥글글자'));
        else assert.ok(printed.includes(line.replace(/\s+/g, '')), `${line} in ${name}'s PDF`);
      }

      const image = await call('ConvertHwp', name, base64, 'image');
      assert.equal(image.success, true, image.error);
      assert.equal(Buffer.from(image.data, 'base64').subarray(0, 8).toString('hex'), '89504e470d0a1a0a');

      const markdown = await call('ConvertToMarkdown', name, base64);
      assert.equal(markdown.success, true, markdown.error);
      const flat = markdown.text.replace(/[\s|*#-]+/g, '');
      for (const line of ourLines(expectedText[name])) assert.ok(flat.includes(line.replace(/[\s|*#-]+/g, '')), `${line} in Markdown of ${name}`);
    }

    // Two sections, two papers: the PDF has the independent reader's sizes.
    const papers = pdfPapers(join(scratch, 'two_sections.hwp.pdf'));
    const expected = independentPapers(file('two_sections.hwp'));
    assert.equal(papers.length, 2);
    papers.forEach(([w, h], i) => {
      assert.ok(Math.abs(w - expected[i][0]) < 1 && Math.abs(h - expected[i][1]) < 1, `page ${i + 1}: ${w}x${h} vs ${expected[i]}`);
    });
    const twenty = await call('ConvertToPdfAndImages', '20쪽.hwp', file('twenty_pages.hwp').toString('base64'));
    assert.equal(twenty.success, true, twenty.error);
    assert.equal(twenty.page_count, 20);
    assert.ok(twenty.pdf_base64.length > 1000);

    // The template: markers found, page images made, fields and markers filled into an HWP copy.
    const template = join(scratch, '학생 안내.hwp');
    writeFileSync(template, file('template.hwp'));
    const info = await call('LoadLocalHwpInfo', template);
    assert.equal(info.success, true, info.error);
    assert.equal(info.pages.length, 1);
    assert.deepEqual(info.extracted, ['{{학년}}', '{{ 반 }}', '{{내용}}']);
    assert.equal(info.text, expectedText['template.hwp']);

    const filledPath = join(scratch, 'AI작성_결과.hwp');
    const values = { 이름: '김철수', '{{학년}}': '3', '{{ 반 }}': '2', 내용: '첫째 줄\n둘째 줄 & <끝>' };
    assert.deepEqual(await call('FillHwpTemplateMulti', template, values, filledPath), { success: true });
    assert.ok(readFileSync(template).equals(file('template.hwp')), 'the template is unchanged');
    const filled = readFileSync(filledPath);
    assert.equal(filled.subarray(0, 8).toString('hex'), 'd0cf11e0a1b11ae1', 'the filled copy is a binary HWP');
    const filledText = '학생: 김철수 님\r\n학년: 3 / 반: 2\r\n내용: 첫째 줄\r\n둘째 줄 & <끝>\r\n';
    assert.deepEqual(await call('ConvertHwpToText', 'AI작성_결과.hwp', filled.toString('base64')), { success: true, text: filledText });
    assert.deepEqual(independentLines(filled), ['학생: 김철수 님', '학년: 3 / 반: 2', '내용: 첫째 줄', '둘째 줄 & <끝>']);

    // A field typed over two paragraphs whose second holds another field, and a named cell with
    // a logo: every place filled, a name with no place answered, the logo kept, as both readers see it.
    const spanning = join(scratch, '누름틀 두 문단.hwp'), spanningOut = join(scratch, '누름틀 결과.hwp');
    writeFileSync(spanning, file('clickhere_two_paragraphs.hwp'));
    assert.deepEqual(await call('FillHwpTemplateMulti', spanning, { 필드A: '가을', 필드B: '겨울', 없는이름: 'x' }, spanningOut),
      { success: true, unmatched: ['없는이름'] });
    const spanningLines = ['이 글의 인물은 가을 생태학자는 겨울 입니다.', '둘째 칸: 가을', '셋째 칸: 가을 / 겨울'];
    assert.deepEqual(independentLines(readFileSync(spanningOut)), spanningLines);
    const spanningText = await call('ConvertHwpToText', '누름틀 결과.hwp', readFileSync(spanningOut).toString('base64'));
    assert.deepEqual(ourLines(spanningText.text), spanningLines);
    const release = join(scratch, '보도자료.hwp'), releaseOut = join(scratch, '보도자료 결과.hwp');
    writeFileSync(release, file('picture_cell.hwp'));
    assert.deepEqual(await call('FillHwpTemplateMulti', release, { 기관명: '교육부' }, releaseOut), { success: true });
    assert.deepEqual(independentLines(readFileSync(releaseOut)), ['보도자료', '교육부', '배포 즉시 보도', '끝']);
    let pictures = 0;
    everyObject(readFileSync(releaseOut), (v) => { if (v.shape_component_picture) pictures += 1; });
    assert.ok(pictures > 0, 'the logo stays');

    const preview = await call('PreviewHwp', template, JSON.stringify({ 이름: '박민수' }));
    assert.equal(preview.success, true, preview.error);
    assert.equal(preview.pages.length, 1);
    assert.match(preview.text, /학생: 박민수 님/);

    // Locked documents answer with the messages of a file that does not open.
    for (const locked of ['password.hwp', 'distribution.hwp']) {
      const base64 = file(locked).toString('base64');
      assert.deepEqual(await call('ConvertHwp', locked, base64, 'pdf'), {
        success: false, file_name: '', data: '', size: 0, error: 'HWP 파일 열기 실패',
      });
      assert.deepEqual(await call('ConvertHwpToText', locked, base64), { success: false, text: '', error: 'HWP 파일 열기 실패' });
      const path = join(scratch, locked);
      writeFileSync(path, file(locked));
      assert.deepEqual(await call('FillHwpTemplateMulti', path, { 이름: 'x' }, join(scratch, 'out.hwp')), {
        success: false, error: '서식 파일을 열 수 없습니다',
      });
      const lockedInfo = await call('LoadLocalHwpInfo', path);
      assert.equal(lockedInfo.error, '미리보기 생성 실패: 페이지 이미지를 생성하지 못했습니다');
    }
    await page.close();
  } finally {
    rmSync(scratch, { recursive: true, force: true });
    await tearDown(browser, program, profile);
  }
});

// A stand-in filler that lists the template's one click-here field, as the field list comes from
// the document scripts; filling an HWP template never runs it.
const kFiller = `const [cmd] = process.argv.slice(2);
if (cmd === 'extract') process.stdout.write(JSON.stringify({ fields: [{ name: '이름', label: '이름' }] }));
else process.exit(3);
`;

test('an HWP template is previewed and filled on the auto-fill page, and an HWP is imported on the velmora page', async () => {
  const teacher = { host: '127.0.4.1', id: 'hwp5@school.test', password: 'pw-hwp5-1' };
  const profile = makeProfile();
  const templatePath = join(profile.HOME, '학생 안내.hwp');
  const savedPath = join(profile.HOME, 'AI작성_결과.hwp');
  const tablePath = join(profile.HOME, '현장체험 계획.hwp');
  writeFileSync(templatePath, readFileSync(join(fixtureDir, 'template.hwp')));
  writeFileSync(tablePath, readFileSync(join(fixtureDir, 'table.hwp')));
  writeFileSync(join(profile.work, 'quenlo_filler.mjs'), kFiller);
  const answers = join(profile.root, 'dialogs.txt');
  writeFileSync(answers, `${templatePath}\n${savedPath}\n`);
  const uploads = [];
  const school = await startFakeSchoolServer({
    host: teacher.host,
    accounts: { [teacher.id]: { password: teacher.password, token: 'tok-hwp5' } },
    routes: {
      'POST /api/core/files/upload': (entry) => {
        uploads.push(entry.body);
        return [201, { id: 'file-1', file_name: 'x.pdf', content_type: 'application/pdf', size: 1 }];
      },
    },
  });
  const browser = await launchBrowser();
  const program = await startProgram({ profile, env: { KESTROWAN_DIALOG_ANSWERS: answers } });
  try {
    const { page } = await signedInPage(browser, program, teacher);

    await page.evaluate(() => (window.location.hash = 'hwpautofill'));
    await page.getByRole('button', { name: '서식 파일 찾아보기' }).click();
    await page.getByText('추출된 템플릿 필드 (4개)').waitFor({ timeout: 30000 });
    assert.deepEqual(await page.locator('.hwpfill-field label').allTextContents(), ['{{학년}}', '{{ 반 }}', '{{내용}}', '이름']);
    const image = page.getByAltText('page 1');
    await image.waitFor();
    const before = await image.getAttribute('src');
    await screenshot(page, 'hwp5-autofill-loaded');

    for (const [key, value] of [['이름', '김하늘'], ['{{학년}}', '3'], ['{{내용}}', '체험학습 동의서를 보내 주세요.']]) {
      await page.getByPlaceholder(`${key} 부분에 들어갈 내용을 적어주세요...`).fill(value);
    }
    await page.getByRole('button', { name: '현재 내용으로 미리보기' }).click();
    await page.getByText('미리보기 갱신 완료!').waitFor({ timeout: 30000 });
    assert.notEqual(await image.getAttribute('src'), before, 'the preview shows the filled copy');
    await screenshot(page, 'hwp5-autofill-preview');

    await page.getByRole('button', { name: '채워진 양식으로 새 파일 저장' }).click();
    await page.getByText('저장 완료!').waitFor({ timeout: 30000 });
    const saved = readFileSync(savedPath);
    assert.equal(saved.subarray(0, 8).toString('hex'), 'd0cf11e0a1b11ae1');
    assert.deepEqual(independentLines(saved), ['학생: 김하늘 님', '학년: 3 / 반:', '내용: 체험학습 동의서를 보내 주세요.']);

    // velmora: the table HWP becomes its page, and goes up to the school server as a PDF.
    await page.evaluate(() => (window.location.hash = 'velmora'));
    await page.getByRole('heading', { name: '전자문서 및 서명' }).waitFor();
    await page.getByRole('button', { name: '새 문서 작성' }).click();
    await page.getByTestId('velmora-file-input').setInputFiles(tablePath);
    await page.getByRole('button', { name: '이 파일로 문서 작성하기' }).click();
    await page.getByText('변환 완료! (1페이지)').waitFor({ timeout: 60000 });
    await page.locator('.velmora-thumb img').first().waitFor();
    await screenshot(page, 'hwp5-velmora-pages');

    writeFileSync(answers, `${tablePath}\n`);
    const upload = await callFromPage(page, 'SelectAndUploadDoc');
    assert.equal(upload.result.success, true, JSON.stringify(upload));
    assert.equal(uploads.length, 1);
    assert.match(uploads[0], /filename="현장체험 계획\.pdf"/);
    assert.ok(uploads[0].includes('%PDF-'));
  } finally {
    await tearDown(browser, program, school, profile);
  }
});
