// The HWP auto-fill page end to end: an HWPX template chosen in the (scripted) open dialog shows
// its page image and its fields, AI writes one field through the school server's AI proxy, the
// whole-document auto-complete falls back to the local model, and the filled copy is saved
// through the (scripted) save dialog by a stand-in quenlo filler that keeps the values it got.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchBrowser, makeProfile, startProgram } from './harness.mjs';
import { loopbackPage, signInAtSchool, startFakeSchoolServer } from './fake_school_server.mjs';
import { startFakeModelServer } from './fake_model_server.mjs';
import { hwpxDocument, paragraph } from './hwpx_document.mjs';

const teacher = { host: '127.0.0.132', id: 'autofill@school.test', password: 'pw-autofill-1' };
const shots = process.env.KESTROWAN_SCREENSHOTS;
const kStreamed = '**현장 체험학습**은 5월 3일 국립과학관에서 진행합니다.';
const kLocalJson = '{"기간": "2025년 5월 3일"}';

// Copies the template to the target and keeps the values it got beside itself.
const kFiller = `import fs from 'node:fs';
const [cmd, template, target, values] = process.argv.slice(2);
if (cmd === 'extract') {
  process.stdout.write(JSON.stringify({ fields: [{ name: '기간', label: '기간' }] }));
} else {
  fs.copyFileSync(template, target);
  fs.writeFileSync('filler_values.json', fs.readFileSync(values));
  console.log('[filler] filled ' + target);
  process.stdout.write(JSON.stringify({ success: true, unmatched: [] }));
}
`;

async function screenshot(page, name) {
  if (shots) await page.screenshot({ path: `${shots}/${name}.png` });
}

test('a teacher fills an HWPX template with typed and AI-written values and saves it', async () => {
  const profile = makeProfile();
  const templatePath = join(profile.HOME, '체험학습 안내.hwpx');
  const savedPath = join(profile.HOME, 'AI작성_결과.hwp');
  writeFileSync(
    templatePath,
    hwpxDocument(paragraph('현장체험학습 안내') + paragraph('학생: {{이름}}') + paragraph('{{내용}}')),
  );
  writeFileSync(join(profile.work, 'quenlo_filler.mjs'), kFiller);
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
    const { page } = await loopbackPage(browser);
    await page.goto(program.launchUrl, { waitUntil: 'domcontentloaded' });
    await signInAtSchool(page, teacher);
    await page.evaluate(() => (window.location.hash = 'hwpautofill'));
    await page.getByText('불러온 서식이 없습니다').waitFor();
    await screenshot(page, 'hwpautofill-empty');

    await page.getByRole('button', { name: '서식 파일 찾아보기' }).click();
    await page.getByText('추출된 템플릿 필드 (3개)').waitFor({ timeout: 30000 });
    const image = page.getByAltText('page 1');
    await image.waitFor();
    assert.ok((await image.evaluate((img) => img.naturalWidth)) > 500);
    assert.deepEqual(await page.locator('.hwpfill-field label').allTextContents(), ['{{이름}}', '{{내용}}', '기간']);

    const name = page.getByPlaceholder('{{이름}} 부분에 들어갈 내용을 적어주세요...');
    await name.focus();
    await page.keyboard.type('김하늘');
    // From the typed field the keyboard reaches the next field's AI button.
    await page.keyboard.press('Tab');
    const focused = await page.evaluate(() => [document.activeElement.textContent.trim(), document.activeElement.closest('.hwpfill-field').querySelector('label').textContent]);
    assert.deepEqual(focused, ['AI 지시', '{{내용}}']);
    await screenshot(page, 'hwpautofill-focus');
    await page.keyboard.press('Enter');
    await page.locator('.hwpfill-rendered strong', { hasText: '현장 체험학습' }).waitFor();
    await screenshot(page, 'hwpautofill-streamed');
    const streamed = school.requests.find((r) => r.path === '/api/ai/proxy/chat');
    assert.match(streamed.body, /\[항목명\]: \{\{내용\}\}\\n\[메모\]: 없음/);
    assert.equal(JSON.parse(streamed.body).task_type, 'official_doc');

    // The one empty field comes from the local model's JSON answer, which no proofreading touches.
    await page.getByRole('button', { name: '문서 전체 자동 완성' }).click();
    await page.getByText('전체 양식 작성 완료!').waitFor({ timeout: 30000 });
    await screenshot(page, 'hwpautofill-complete');
    const chats = models.requests.filter((r) => r.path === '/api/chat');
    assert.equal(chats.length, 1);
    assert.match(chats[0].body.messages.at(-1).content, /"기간": "작성할 내용"/);
    await page.getByRole('button', { name: '조금 더 수정하기' }).click();

    await page.getByRole('button', { name: '채워진 양식으로 새 파일 저장' }).click();
    await page.getByText(`저장 완료!`).waitFor({ timeout: 30000 });
    await screenshot(page, 'hwpautofill-saved');
    assert.ok(existsSync(savedPath));
    assert.deepEqual(JSON.parse(readFileSync(join(profile.work, 'filler_values.json'), 'utf8')), {
      '{{이름}}': '김하늘',
      '{{내용}}': '현장 체험학습은 5월 3일 국립과학관에서 진행합니다.',
      기간: '2025년 5월 3일',
    });
    const values = readFileSync(join(profile.work, 'filler_values.json'), 'utf8');
    assert.ok(!values.includes('**'));
  } finally {
    await browser.close();
    await program.stop();
    await school.close();
    await models.close();
    profile.remove();
  }
});
