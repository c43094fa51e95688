// The HWP auto-fill page and the document scripts end to end, with the scripts the build installs
// beside the executable: an HWPX template with two fields and a marker is chosen in the (scripted)
// open dialog, AI writes one field through the school server's AI proxy and the whole-document
// auto-complete falls back to the local model, the preview shows the values and the filled copy is
// saved through the (scripted) save dialog. Documents for the knowledge base become Markdown;
// scripts planted in a world-writable working folder never run, and a missing script is one
// Korean sentence on the page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, existsSync, lstatSync, mkdirSync, readFileSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { bridgePage, callFromPage, launchBrowser, makeProfile, programCopy, programPath, startProgram, tearDown } from './harness.mjs';
import { signedInPage, startFakeSchoolServer } from './fake_school_server.mjs';
import { startFakeModelServer } from './fake_model_server.mjs';
import { unzip, zip } from './hwpx_document.mjs';

const teacher = { host: '127.0.0.132', id: 'autofill@school.test', password: 'pw-autofill-1' };
const shots = process.env.KESTROWAN_SCREENSHOTS;
const kStreamed = '**현장 체험학습**은 5월 3일 국립과학관에서 진행합니다.';
const kLocalJson = '{"장소": "국립과학관 <본관> & 별관"}';

const kSectionHead =
  '<?xml version="1.0" encoding="UTF-8" standalone="yes" ?>' +
  '<hs:sec xmlns:hs="http://www.hancom.co.kr/hwpml/2011/section" xmlns:hp="http://www.hancom.co.kr/hwpml/2011/paragraph">';
const kHeader =
  '<?xml version="1.0" encoding="UTF-8" standalone="yes" ?>' +
  '<hh:head xmlns:hh="http://www.hancom.co.kr/hwpml/2011/head" version="1.4" secCnt="1"><hh:refList>' +
  '<hh:paraProperties itemCnt="3">' +
  '<hh:paraPr id="0"><hh:heading type="NONE" idRef="0" level="0"/></hh:paraPr>' +
  '<hh:paraPr id="1"><hh:heading type="OUTLINE" idRef="0" level="0"/></hh:paraPr>' +
  '<hh:paraPr id="2"><hh:heading type="OUTLINE" idRef="0" level="1"/></hh:paraPr>' +
  '</hh:paraProperties><hh:styles itemCnt="3">' +
  '<hh:style id="0" type="PARA" name="바탕글" engName="Normal" paraPrIDRef="0" charPrIDRef="0" nextStyleIDRef="0" langID="1042"/>' +
  '<hh:style id="2" type="PARA" name="개요 1" engName="Outline 1" paraPrIDRef="1" charPrIDRef="0" nextStyleIDRef="2" langID="1042"/>' +
  '<hh:style id="3" type="PARA" name="개요 2" engName="Outline 2" paraPrIDRef="2" charPrIDRef="0" nextStyleIDRef="3" langID="1042"/>' +
  '</hh:styles></hh:refList></hh:head>';

const run = (text) => `<hp:run charPrIDRef="0"><hp:t>${text}</hp:t></hp:run>`;
const para = (runs, style = '0') => `<hp:p paraPrIDRef="0" styleIDRef="${style}">${runs}</hp:p>`;
const clickHere = (id, name) =>
  `<hp:run charPrIDRef="0"><hp:ctrl><hp:fieldBegin id="${id}" type="CLICK_HERE" name="${name}" editable="1" dirty="0"/></hp:ctrl>` +
  `<hp:t>(입력)</hp:t><hp:ctrl><hp:fieldEnd beginIDRef="${id}"/></hp:ctrl></hp:run>`;
const cell = (text, col, row) =>
  `<hp:tc><hp:subList>${para(run(text))}</hp:subList><hp:cellAddr colAddr="${col}" rowAddr="${row}"/><hp:cellSpan colSpan="1" rowSpan="1"/></hp:tc>`;
const table = (rows) =>
  `<hp:p paraPrIDRef="0" styleIDRef="0"><hp:run charPrIDRef="0"><hp:tbl rowCnt="${rows.length}" colCnt="${rows[0].length}">` +
  rows.map((cells, r) => `<hp:tr>${cells.map((text, c) => cell(text, c, r)).join('')}</hp:tr>`).join('') +
  '</hp:tbl></hp:run></hp:p>';
const hwpx = (body, extra = []) =>
  zip([
    ['mimetype', 'application/hwp+zip'],
    ['version.xml', '<?xml version="1.0" encoding="UTF-8"?><hv:HCFVersion xmlns:hv="http://www.hancom.co.kr/hwpml/2011/version" major="5" minor="1"/>'],
    ['Contents/header.xml', kHeader],
    ['Contents/section0.xml', `${kSectionHead}${body}</hs:sec>`],
    ['Preview/PrvText.txt', '현장체험학습 안내'],
    ...extra,
  ]);

// The form of the auto-fill test: two click-here fields and a marker.
const form = () =>
  hwpx(
    para(run('현장체험학습 안내')) +
      para(run('학생: {{이름}}')) +
      para(run('기간: ') + clickHere('1', '기간')) +
      para(run('장소: ') + clickHere('2', '장소')),
  );


// Parses every XML part in the browser's strict XML parser; answers the parts that fail.
function badXmlParts(page, entries) {
  const parts = [...entries].filter(([name]) => name.endsWith('.xml')).map(([name, data]) => [name, data.toString('utf8')]);
  return page.evaluate(
    (list) =>
      list
        .filter(([, text]) => new DOMParser().parseFromString(text, 'application/xml').getElementsByTagName('parsererror').length)
        .map(([name]) => name),
    parts,
  );
}

async function screenshot(page, name) {
  if (shots) await page.screenshot({ path: `${shots}/${name}.png` });
}

test('a teacher fills an HWPX template with typed and AI-written values, previews and saves it', async () => {
  const profile = makeProfile();
  const templatePath = join(profile.HOME, '체험학습 안내.hwpx');
  const savedPath = join(profile.HOME, 'AI작성_결과.hwp');
  writeFileSync(templatePath, form());
  const answers = join(profile.root, 'dialogs.txt');
  writeFileSync(answers, `${templatePath}\n${savedPath}\n`);

  const models = await startFakeModelServer({
    host: '127.0.0.133',
    chat: (request) => (request.messages.at(-1).content.includes('[문서 기초 내용]') ? kLocalJson : undefined),
  });
  const school = await startFakeSchoolServer({
    host: teacher.host,
    accounts: { [teacher.id]: { password: teacher.password, token: 'tok-autofill' } },
    // The single field is written in the cloud; the whole document is sent back to the local model.
    aiProxy: (entry) => (entry.body.includes('[문서 기초 내용]') ? [200, { should_fallback_local: true }] : kStreamed),
  });
  const browser = await launchBrowser();
  const program = await startProgram({ profile, env: { KESTROWAN_DIALOG_ANSWERS: answers, OLLAMA_HOST: models.url } });
  try {
    const { page } = await signedInPage(browser, program, teacher);

    const listed = JSON.parse((await callFromPage(page, 'ExtractHwpFields', templatePath)).result);
    assert.deepEqual(listed, {
      success: true,
      fields: [
        { name: '기간', label: '기간' },
        { name: '장소', label: '장소' },
        { name: '{{이름}}', label: '{{이름}}' },
      ],
    });

    await page.evaluate(() => (window.location.hash = 'hwpautofill'));
    await page.getByText('불러온 서식이 없습니다').waitFor();
    await screenshot(page, 'hwpautofill-empty');

    await page.getByRole('button', { name: '서식 파일 찾아보기' }).click();
    await page.getByText('추출된 템플릿 필드 (3개)').waitFor({ timeout: 30000 });
    const image = page.getByAltText('page 1');
    await image.waitFor();
    assert.ok((await image.evaluate((img) => img.naturalWidth)) > 500);
    const blank = await image.getAttribute('src');
    assert.deepEqual(await page.locator('.hwpfill-field label').allTextContents(), ['{{이름}}', '기간', '장소']);

    const name = page.getByPlaceholder('{{이름}} 부분에 들어갈 내용을 적어주세요...');
    await name.focus();
    await page.keyboard.type('김하늘');
    // From the typed field the keyboard reaches the next field's AI button.
    await page.keyboard.press('Tab');
    const focused = await page.evaluate(() => [document.activeElement.textContent.trim(), document.activeElement.closest('.hwpfill-field').querySelector('label').textContent]);
    assert.deepEqual(focused, ['AI 지시', '기간']);
    await page.keyboard.press('Enter');
    await page.locator('.hwpfill-rendered strong', { hasText: '현장 체험학습' }).waitFor();
    await screenshot(page, 'hwpautofill-streamed');
    // The written field, rendered, is the next tab stop; Enter opens it and Escape gives it back unchanged.
    await page.keyboard.press('Tab');
    const shown = page.getByRole('button', { name: '기간', exact: true });
    assert.equal(await shown.evaluate((el) => el === document.activeElement), true);
    await page.keyboard.press('Enter');
    const period = page.getByPlaceholder('기간 부분에 들어갈 내용을 적어주세요...');
    assert.equal(await period.evaluate((el) => el === document.activeElement), true);
    assert.equal(await period.inputValue(), kStreamed);
    await page.keyboard.type(' 추가');
    await page.keyboard.press('Escape');
    assert.equal(await shown.evaluate((el) => el === document.activeElement), true);
    await screenshot(page, 'hwpautofill-rendered-focused');
    const streamed = school.requests.find((r) => r.path === '/api/ai/proxy/chat');
    assert.match(streamed.body, /\[항목명\]: 기간\\n\[메모\]: 없음/);
    assert.equal(JSON.parse(streamed.body).task_type, 'official_doc');

    // The one empty field comes from the local model's JSON answer; the auto-complete previews.
    await page.getByRole('button', { name: '문서 전체 자동 완성' }).click();
    await page.getByText('전체 양식 작성 완료!').waitFor({ timeout: 30000 });
    await page.getByText('미리보기 갱신 완료!').waitFor({ timeout: 30000 });
    await screenshot(page, 'hwpautofill-complete');
    const chats = models.requests.filter((r) => r.path === '/api/chat');
    assert.equal(chats.length, 1);
    assert.match(chats[0].body.messages.at(-1).content, /"장소": "작성할 내용"/);
    await page.getByRole('button', { name: '조금 더 수정하기' }).click();

    await page.getByRole('button', { name: '현재 내용으로 미리보기' }).click();
    await page.waitForFunction(() => !document.body.innerText.includes('미리보기 생성 중...'), null, { timeout: 30000 });
    const preview = await image.getAttribute('src');
    assert.notEqual(preview, blank, 'the preview is the filled copy, not the template');
    await screenshot(page, 'hwpautofill-preview');

    await page.getByRole('button', { name: '채워진 양식으로 새 파일 저장' }).click();
    await page.getByText('저장 완료!').waitFor({ timeout: 30000 });
    await screenshot(page, 'hwpautofill-saved');
    assert.ok(existsSync(savedPath));

    const before = unzip(form());
    const after = unzip(readFileSync(savedPath));
    assert.deepEqual([...after.keys()], [...before.keys()]);
    for (const [entry, data] of before) if (entry !== 'Contents/section0.xml') assert.ok(after.get(entry).equals(data), entry);
    assert.deepEqual(await badXmlParts(page, after), []);
    const section = after.get('Contents/section0.xml').toString('utf8');
    assert.ok(section.includes('김하늘'));
    assert.ok(section.includes('현장 체험학습은 5월 3일 국립과학관에서 진행합니다.'));
    assert.ok(section.includes('국립과학관 &lt;본관&gt; &amp; 별관'));
    assert.ok(!section.includes('{{이름}}') && !section.includes('(입력)') && !section.includes('**'));

    // The preview showed exactly what was saved.
    const saved = (await callFromPage(page, 'LoadLocalHwpInfo', savedPath)).result;
    assert.equal(`data:image/png;base64,${saved.pages[0]}`, preview);
  } finally {
    await tearDown(browser, program, school, models, profile);
  }
});

// The cloud refuses the whole-form auto-complete for the day's quota while the busy layer holds
// the window: the notice the program opens takes the keyboard, the page behind stays out of
// reach, and Enter closes the notice without sending the request again.
test('the quota notice over the auto-complete takes the keyboard, and Enter there sends nothing again', async () => {
  const profile = makeProfile();
  const templatePath = join(profile.HOME, '체험학습 안내.hwpx');
  writeFileSync(templatePath, form());
  const answers = join(profile.root, 'dialogs.txt');
  writeFileSync(answers, `${templatePath}\n`);
  const models = await startFakeModelServer({ host: '127.0.0.134' });
  let refuse;
  const refused = new Promise((r) => (refuse = r));
  const school = await startFakeSchoolServer({
    host: teacher.host,
    accounts: { [teacher.id]: { password: teacher.password, token: 'tok-autofill' } },
    // Held until the busy layer has been seen, so the notice opens over it.
    aiProxy: async () => {
      await refused;
      return [429, { error: 'QUOTA_EXCEEDED' }];
    },
  });
  const browser = await launchBrowser();
  const program = await startProgram({ profile, env: { KESTROWAN_DIALOG_ANSWERS: answers, OLLAMA_HOST: models.url } });
  try {
    const { page } = await signedInPage(browser, program, teacher);
    await page.evaluate(() => (window.location.hash = 'hwpautofill'));
    await page.getByRole('button', { name: '서식 파일 찾아보기' }).click();
    await page.getByText('추출된 템플릿 필드 (3개)').waitFor({ timeout: 30000 });
    const fill = page.getByRole('button', { name: '문서 전체 자동 완성' });
    await fill.focus();
    await page.keyboard.press('Enter');
    await page.getByRole('alertdialog', { name: 'AI가 전체 내용을 작성 중입니다...' }).waitFor();
    refuse();
    const notice = page.getByRole('dialog', { name: '일일 할당량/예산 초과' });
    await notice.waitFor();
    await page.getByText(/^전체 자동 완성 실패: /).first().waitFor();
    await page.getByRole('alertdialog').waitFor({ state: 'detached' });
    const proxied = () => school.requests.filter((r) => r.path === '/api/ai/proxy/chat').length;
    assert.equal(proxied(), 1);
    await screenshot(page, 'hwpautofill-quota');
    const focus = () =>
      page.evaluate(() => ({
        text: document.activeElement?.textContent?.trim(),
        inNotice: !!document.activeElement?.closest('[role="dialog"]'),
        pageInert: !!document.querySelector('.main-body')?.closest('[inert]'),
      }));
    assert.deepEqual(await focus(), { text: '닫기', inNotice: true, pageInert: true });
    // Tab stays in the notice.
    for (let i = 0; i < 3; i++) await page.keyboard.press('Tab');
    assert.equal((await focus()).inNotice, true);
    await notice.getByRole('button', { name: '닫기' }).focus();
    await page.keyboard.press('Enter');
    await notice.waitFor({ state: 'detached' });
    const after = await focus();
    assert.equal(after.pageInert, false);
    assert.notEqual(after.text, '문서 전체 자동 완성');
    // A second Enter lands on the page's heading, not on the auto-complete.
    await page.keyboard.press('Enter');
    assert.equal(await page.getByRole('alertdialog').count(), 0);
    assert.equal(proxied(), 1, 'no second request');
  } finally {
    await tearDown(browser, program, school, models, profile);
  }
});

// A PDF made by Chromium whose text is drawn in another order than it is read.
async function readingOrderPdf(browser) {
  const page = await browser.newPage();
  await page.setContent(
    '<html lang="ko"><body style="font-family: \'Noto Sans CJK KR\'; margin: 0">' +
      '<p style="position:absolute; top:300px; left:60px; font-size:14px">셋째 문단: 귀가 시간은 오후 세 시입니다.</p>' +
      '<p style="position:absolute; top:200px; left:60px; font-size:14px">둘째 문단: 출발은 오전 아홉 시입니다.</p>' +
      '<h1 style="position:absolute; top:80px; left:60px; font-size:32px">체험학습 안내</h1>' +
      '</body></html>',
  );
  const pdf = await page.pdf({ format: 'A4' });
  await page.close();
  return pdf;
}

// A folder anyone can write, as on a shared school computer, where another user planted links
// to the teacher's own file at the targets and at the temporary names earlier versions used.
test('fills, a dialog save and an export never write through a planted link', async () => {
  const profile = makeProfile();
  const templatePath = join(profile.HOME, '체험학습 안내.hwpx');
  writeFileSync(templatePath, form());
  const shared = join(profile.HOME, '공용');
  mkdirSync(shared);
  chmodSync(shared, 0o777);
  const secret = join(profile.HOME, 'teacher.secret');
  writeFileSync(secret, "the teacher's own", { mode: 0o600 });
  const filled = join(shared, 'report.hwpx');
  const scripted = join(shared, 'script.hwpx');
  const chosen = join(shared, '명렬표.xlsx');
  const exportFolder = join(profile.work, 'exports', 'velmora_e2e_pdfs');
  mkdirSync(exportFolder, { recursive: true, mode: 0o700 });
  const exported = join(exportFolder, 'signed.pdf');
  for (const link of [filled, `${filled}.kestrowan-saving`, scripted, chosen, exported]) symlinkSync(secret, link);
  const answers = join(profile.root, 'dialogs.txt');
  writeFileSync(answers, `${chosen}\n`);
  const browser = await launchBrowser();
  const program = await startProgram({ profile, env: { KESTROWAN_DIALOG_ANSWERS: answers } });
  try {
    const page = await bridgePage(browser, program);
    const fill = await callFromPage(page, 'FillHwpTemplate', templatePath, '김하나', filled);
    assert.equal(fill.result?.success, true, JSON.stringify(fill));
    const quenlo = await callFromPage(page, 'FillHwpxWithQuenlo', templatePath, scripted, JSON.stringify({ 기간: '5월' }));
    assert.match(JSON.stringify(quenlo), /success\\?":true/);
    const saved = await callFromPage(page, 'SaveFileBytes', '명렬표.xlsx', Buffer.from('student data').toString('base64'));
    assert.equal(saved.result?.success, true, JSON.stringify(saved));
    const silent = await callFromPage(page, 'SaveFileBytesSilently', 'signed.pdf', Buffer.from('%PDF').toString('base64'));
    assert.equal(silent.result?.success, true, JSON.stringify(silent));
    assert.equal(readFileSync(secret, 'utf8'), "the teacher's own");
    for (const target of [filled, scripted, chosen, exported]) assert.ok(lstatSync(target).isFile(), `${target} is a regular file`);
    assert.ok(lstatSync(`${filled}.kestrowan-saving`).isSymbolicLink(), 'the planted temporary name was used');
    assert.equal(readFileSync(chosen, 'utf8'), 'student data');
  } finally {
    await tearDown(browser, program, profile);
  }
});

test('documents for the knowledge base become Markdown; planted scripts in the working folder never run', async () => {
  const profile = makeProfile();
  // A working folder anyone may write to, holding scripts of the same names.
  chmodSync(profile.work, 0o1777);
  const planted = `import fs from 'node:fs';\nfs.writeFileSync(${JSON.stringify(join(profile.root, 'planted-ran'))}, 'x');\nprocess.stdout.write('PLANTED');\n`;
  writeFileSync(join(profile.work, 'quenlo_parser.mjs'), planted);
  writeFileSync(join(profile.work, 'quenlo_filler.mjs'), planted);
  const browser = await launchBrowser();
  const program = await startProgram({ profile });
  try {
    const page = await bridgePage(browser, program);
    const plan = hwpx(
      para(run('현장체험학습 운영 계획'), '2') +
        para(run('학년별 체험학습의 목적과 일정을 정리합니다.')) +
        para(run('안전 교육'), '3') +
        para(run('출발 전 모든 학생은 안전 교육을 받고 보호자 동의서를 제출해야 하며, 인솔 교사는 비상 연락망을 확인합니다.')) +
        table([
          ['일정', '장소'],
          ['5월 3일', '국립과학관'],
        ]),
    );
    const md = await callFromPage(page, 'ConvertToMarkdown', '운영 계획.HWPX', plan.toString('base64'));
    assert.deepEqual(md, {
      result: {
        success: true,
        text:
          '# 현장체험학습 운영 계획\n\n학년별 체험학습의 목적과 일정을 정리합니다.\n\n## 안전 교육\n\n' +
          '출발 전 모든 학생은 안전 교육을 받고 보호자 동의서를 제출해야 하며, 인솔 교사는 비상 연락망을 확인합니다.\n\n' +
          '| 일정 | 장소 |\n| --- | --- |\n| 5월 3일 | 국립과학관 |\n',
      },
    });
    assert.deepEqual(await callFromPage(page, 'IndexDocument', 'plan', '운영 계획', 'hwp', md.result.text), { result: null });
    const hits = (await callFromPage(page, 'SearchKnowledge', '보호자 동의서 비상 연락망', 3)).result;
    assert.equal(hits[0].heading_context, '현장체험학습 운영 계획 > 안전 교육');
    assert.match(hits[0].display_text, /일정 {2}장소/);

    const pdf = await readingOrderPdf(browser);
    const fromPdf = (await callFromPage(page, 'ConvertToMarkdown', '안내.pdf', pdf.toString('base64'))).result;
    assert.equal(fromPdf.success, true);
    assert.equal(
      fromPdf.text,
      '# 체험학습 안내\n\n둘째 문단: 출발은 오전 아홉 시입니다.\n\n셋째 문단: 귀가 시간은 오후 세 시입니다.\n',
    );
    const planFile = join(profile.HOME, '운영 계획.hwpx');
    writeFileSync(planFile, plan);
    assert.deepEqual(JSON.parse((await callFromPage(page, 'ExtractHwpFields', planFile)).result), { success: true, fields: [] });
    assert.ok(!existsSync(join(profile.root, 'planted-ran')), 'a script planted in the working folder ran');
  } finally {
    await tearDown(browser, program, profile);
  }
});

test('without the scripts beside the executable the page says so in one Korean sentence', async () => {
  const profile = makeProfile();
  const { copy } = programCopy(profile.root);
  const templatePath = join(profile.HOME, '안내.hwpx');
  writeFileSync(templatePath, form());
  const answers = join(profile.root, 'dialogs.txt');
  writeFileSync(answers, `${templatePath}\n`);
  const host = '127.0.5.2';
  const school = await startFakeSchoolServer({ host, accounts: { [teacher.id]: { password: teacher.password, token: 'tok-none' } } });
  const browser = await launchBrowser();
  const program = await startProgram({ profile, program: copy, env: { KESTROWAN_DIALOG_ANSWERS: answers } });
  try {
    const { page } = await signedInPage(browser, program, { ...teacher, host });
    await page.evaluate(() => (window.location.hash = 'hwpautofill'));
    await page.getByRole('button', { name: '서식 파일 찾아보기' }).click();
    await page.getByText('추출된 템플릿 필드 (1개)').waitFor({ timeout: 30000 });
    await page.getByRole('button', { name: '현재 내용으로 미리보기' }).click();
    const toast = page.locator('[data-sonner-toast]', { hasText: '미리보기 생성 실패' });
    await toast.waitFor({ timeout: 30000 });
    // The toast's entrance has ended in the picture.
    if (shots) await page.waitForTimeout(600);
    await screenshot(page, 'hwpautofill-no-scripts');
    assert.equal(
      (await toast.innerText()).trim(),
      '미리보기 생성 실패: 채우기 오류: 템플릿 생성 실패: 프로그램 설치 폴더에 quenlo_filler.mjs 파일이 없거나 안전하지 않아 실행할 수 없습니다.',
    );
  } finally {
    await tearDown(browser, program, school, profile);
  }
});
