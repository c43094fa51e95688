// Assignments and assessments against a fake student web service and a fake local model server:
// an assignment published with a file, an assessment built from a two-page PDF with an essay
// question, its two submissions graded on the local model (totals counting the essay, the saved
// feedback kept), the printed report, and the assessment saved again from the editor with both pages.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { makeProfile, startProgram, tearDown } from './harness.mjs';
import { signInAtSchool, startFakeSchoolServer } from './fake_school_server.mjs';
import { startFakeModelServer } from './fake_model_server.mjs';
import { kLumetHost, lumetBrowser, lumetPage, startFakeLumet } from './fake_lumet.mjs';

const teacher = { host: '127.0.0.154', id: 'lumet@school.test', password: 'pw-lumet-1' };
const kLumetAddress = '127.0.0.152';
const kModelHost = '127.0.0.153';
const kRefineHead = '당신은 문장 교정 전문가입니다.';
const shots = process.env.KESTROWAN_SCREENSHOTS;

async function screenshot(page, name) {
  if (shots) await page.screenshot({ path: `${shots}/${name}.png` });
}

// A PDF of two A4 pages with a few coloured boxes, written out with its cross-reference table.
function twoPagePdf() {
  const stream = (text) => `<< /Length ${text.length} >>\nstream\n${text}\nendstream`;
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >>',
    stream('0.2 0.4 0.9 rg 60 700 300 60 re f 0.8 0.8 0.8 rg 60 520 470 140 re f'),
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 6 0 R >>',
    stream('0.9 0.3 0.2 rg 60 600 200 160 re f 0.1 0.6 0.3 rg 300 300 200 80 re f'),
  ];
  let body = '%PDF-1.4\n';
  const offsets = [];
  objects.forEach((o, i) => {
    offsets.push(body.length);
    body += `${i + 1} 0 obj\n${o}\nendobj\n`;
  });
  const xref = body.length;
  body += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const at of offsets) body += `${String(at).padStart(10, '0')} 00000 n \n`;
  body += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(body, 'latin1');
}

// The essay grade the fake model gives: a rate for an answer that names light energy, none otherwise.
function modelAnswer(request) {
  const user = (request.messages ?? []).find((m) => m.role === 'user')?.content ?? '';
  if (user.startsWith(kRefineHead)) return user.slice(user.lastIndexOf(':') + 1).trim();
  if (user.includes('기준 정답과 학생 답안')) return user.includes('학생 답안: 빛 에너지') ? '정답률은 80' : '판단할 수 없습니다';
  return undefined;
}

const today = () => {
  const d = new Date();
  return { long: `${d.getFullYear()}년 ${d.getMonth() + 1}월 ${d.getDate()}일`, footer: `${d.getFullYear()} 년  ${d.getMonth() + 1} 월  ${d.getDate()} 일` };
};

async function openPage(page, id) {
  const item = page.locator(`[data-page="${id}"]`);
  if (!(await item.isVisible())) await page.getByRole('button', { name: '수업 관련', exact: true }).click();
  await item.click();
}

test('assignments, an assessment from a PDF, AI essay grading and the report', async () => {
  const profile = makeProfile();
  const school = await startFakeSchoolServer({
    host: teacher.host,
    accounts: { [teacher.id]: { password: teacher.password, token: `tok-${teacher.host}` } },
  });
  const models = await startFakeModelServer({ host: kModelHost, chat: modelAnswer });
  const lumet = await startFakeLumet({ host: kLumetAddress, token: `tok-${teacher.host}` });
  const program = await startProgram({ profile, env: { OLLAMA_HOST: models.url, ENDPOINTS_METADATA_URL: lumet.endpointsUrl } });
  const browser = await lumetBrowser();
  try {
    const { context, page } = await lumetPage(browser);
    await page.goto(program.launchUrl, { waitUntil: 'domcontentloaded' });
    await signInAtSchool(page, teacher);

    // An assignment with a file.
    await openPage(page, 'assignment');
    await page.getByText('아직 생성된 과제가 없습니다.').waitFor();
    await page.getByRole('button', { name: '새 과제 만들기' }).click();
    const create = page.getByRole('dialog', { name: '새 과제 만들기' });
    await create.getByLabel('제목').fill('');
    await create.locator('input[type=file]').setInputFiles({ name: '독서 활동지.hwp', mimeType: 'application/x-hwp', buffer: Buffer.from('HWP Document File') });
    await create.getByText('1개 파일 선택됨').waitFor();
    assert.equal(await create.getByLabel('제목').inputValue(), '독서 활동지');
    await create.getByLabel('설명').fill('읽고 느낀 점을 적어 오세요.');
    await screenshot(page, 'assignment-dialog');
    await create.getByRole('button', { name: '바로 배포' }).click();
    await page.getByText(`${kLumetHost}에 바로 배포했습니다.`).waitFor();
    await page.locator('.assignment-card', { hasText: '독서 활동지' }).getByText('배포됨').waitFor();
    await screenshot(page, 'assignment-list');
    const [first] = lumet.state.assignments.values();
    assert.equal(first.activity_type, 'assignment');
    assert.deepEqual(first.files.map((f) => f.name), ['독서 활동지.hwp']);
    assert.equal(first.status, 'published');
    // The page's calls went through the program: the service never saw the browser.
    assert.deepEqual(lumet.state.preflights, []);

    // An assessment from a two-page PDF with an essay question.
    await openPage(page, 'assessment');
    await page.getByText('아직 생성된 평가가 없습니다.').waitFor();
    assert.equal(await page.getByText('독서 활동지').count(), 0);
    await page.getByRole('button', { name: '새 평가 배포' }).click();
    const sheet = page.getByRole('dialog', { name: '새 평가 배포' });
    await sheet.locator('input[type=file]').setInputFiles({ name: '과학 평가지.pdf', mimeType: 'application/pdf', buffer: twoPagePdf() });
    await sheet.getByText('2페이지 변환 완료').waitFor({ timeout: 30_000 });
    await sheet.getByLabel('제목').fill('광합성 평가 <1>');
    await sheet.getByRole('button', { name: '객관식', exact: true }).click();
    await sheet.getByLabel('정답 번호').fill('2');
    await sheet.getByRole('button', { name: '다음 페이지' }).click();
    await sheet.getByText('2 / 2').waitFor();
    await sheet.getByRole('button', { name: '주관식', exact: true }).click();
    await sheet.getByLabel('문항 내용').fill('광합성에 필요한 것을 쓰시오');
    await sheet.getByLabel('기준 정답').fill('빛 에너지 물 이산화탄소');
    await sheet.getByLabel('배점').fill('30');
    await sheet.getByRole('button', { name: '1. 주관식 30점' }).waitFor();
    await screenshot(page, 'assessment-dialog');
    await sheet.getByRole('button', { name: '바로 배포' }).click();
    await page.locator('.assignment-card', { hasText: '광합성 평가 <1>' }).waitFor();
    const assessment = [...lumet.state.assignments.values()].find((a) => a.activity_type === 'assessment');
    const pages = JSON.parse(assessment.background_images_json);
    assert.equal(pages.length, 2);
    for (const p of pages) assert.match(p, /^data:image\/webp;base64,/);
    const questions = JSON.parse(assessment.questions_json);
    assert.deepEqual(questions.map((q) => [q.type, q.page, q.prompt, q.points]), [
      ['multiple_choice', 1, '1번 문항', 10],
      ['essay', 2, '광합성에 필요한 것을 쓰시오', 30],
    ]);
    await screenshot(page, 'assessment-list');

    // The reward dialog opens from the keyboard and closes with Escape.
    await page.getByRole('button', { name: '보상하기' }).focus();
    await page.keyboard.press('Enter');
    const reward = page.getByRole('dialog', { name: '성장 보상하기' });
    await reward.getByText('10점마다 다음 단계로 성장하며, 120점을 달성한 학생은 새 캐릭터를 선택해서 다시 키울 수 있습니다.').waitFor();
    assert.equal(await reward.getByLabel('사유').inputValue(), '평가 활동 보상');
    await screenshot(page, 'reward-dialog');
    await page.keyboard.press('Escape');
    await reward.waitFor({ state: 'detached' });

    // Two submissions, each with feedback the teacher saved before.
    const [mc, essay] = questions;
    lumet.addSubmissions(assessment.id, [
      {
        id: 'sub-1', student_id: 's-1', student_name: '김하늘', grade: 3, class_num: 2, number: 7,
        answers_json: { [mc.id]: '2', [essay.id]: '빛 에너지와 물' }, auto_score: 10, max_score: 40, total_score: 0,
        subjective_grades_json: { feedback: '근거가 좋아요' },
        integrity_json: { paste_count: 3, pasted_ratio: 0.6, duration_ms: 125_000 }, similarity: { max: 75, peer: '이바다' },
      },
      {
        id: 'sub-2', student_id: 's-2', student_name: '<b>이바다</b>', grade: 3, class_num: 2, number: 3,
        answers_json: { [mc.id]: '1', [essay.id]: '이산화탄소' }, auto_score: 0, max_score: 40, total_score: 0,
        subjective_grades_json: { feedback: '다시 읽어 보자' },
        integrity_json: { paste_count: 0, duration_ms: 0 },
      },
    ]);
    await page.locator('.assignment-card', { hasText: '광합성 평가 <1>' }).getByRole('button', { name: '결과 가져오기' }).click();
    const results = page.getByRole('dialog', { name: '평가 제출 결과 & 피드백 콘솔' });
    await results.getByText('7번 김*늘').waitFor();
    await results.getByText('총점 10점 / 40점').waitFor();
    await results.getByRole('button', { name: '주관식 로컬 AI 채점' }).click();
    await page.getByText('주관식 채점 결과를 저장했습니다.').waitFor({ timeout: 60_000 });
    // 80 per cent of 30 points, added to the automatic score; the second falls back to the overlap (1 of 4 words).
    await results.getByText('총점 34점 / 40점').waitFor();
    await results.getByText('총점 8점 / 40점').waitFor();
    const [grades] = lumet.state.gradePosts;
    assert.deepEqual(grades['sub-1'], {
      feedback: '근거가 좋아요',
      [essay.id]: { percent: 80, method: 'local-ai', comment: '정답률은 80', score: 24 },
    });
    assert.deepEqual(grades['sub-2'], {
      feedback: '다시 읽어 보자',
      [essay.id]: { percent: 25, method: 'keyword-similarity', comment: '로컬 AI 호출 실패로 키워드 유사도 기준 채점', score: 8 },
    });
    assert.equal(await results.getByLabel('교사 피드백').first().inputValue(), '근거가 좋아요');
    await screenshot(page, 'results-console');

    // The report window.
    const popupOpened = context.waitForEvent('page');
    await results.getByRole('button', { name: '결과 PDF 출력/인쇄' }).click();
    const report = await popupOpened;
    await report.getByText('지능형 평가 배포 결과 보고서').waitFor();
    const html = await report.content();
    const { long, footer } = today();
    assert.ok(html.includes(`출력일: ${long}`), 'the printing date is today');
    assert.ok(html.includes(footer), "the footer carries today's date");
    assert.ok(html.includes('김*늘'));
    assert.ok(html.includes('&lt;********&gt;'), 'the tagged name is masked and escaped');
    assert.ok(!html.includes('<b>이바다'));
    assert.ok(html.includes('광합성 평가 &lt;1&gt; - 결과 보고서'));
    assert.ok(html.includes('<td>34점</td>'));
    assert.equal(await report.locator('img[src^="data:image/webp"]').count(), 2);
    await report.setViewportSize({ width: 1280, height: 800 });
    if (shots) await report.screenshot({ path: `${shots}/report.png` });
    await report.close();
    await page.getByText('결과 보고서가 PDF 인쇄 화면으로 출력되었습니다.').waitFor();
    await page.keyboard.press('Escape');
    await results.waitFor({ state: 'detached' });

    // Saved again from the editor: both pages stay.
    await page.getByRole('button', { name: '광합성 평가 <1>' }).click();
    await page.getByText('과제 편집기: 광합성 평가 <1>').waitFor();
    await page.getByRole('button', { name: '서술형 추가' }).click();
    await screenshot(page, 'assignment-editor');
    await page.getByRole('button', { name: '저장 및 배포' }).click();
    const done = page.getByRole('dialog', { name: '과제 배포 완료' });
    await done.waitFor();
    assert.equal(await done.getByLabel('배포 링크').inputValue(), `https://${kLumetHost}/student/dashboard/assignments/${assessment.id}`);
    await screenshot(page, 'assignment-published');
    assert.deepEqual(JSON.parse(assessment.background_images_json), pages);
    assert.equal(JSON.parse(assessment.questions_json).length, 3);
    await done.getByRole('button', { name: '닫기 및 목록으로 돌아가기' }).click();
    await page.getByRole('button', { name: '새 평가 배포' }).waitFor();
    // Every call carried the teacher's token.
    assert.ok(lumet.state.requests.every((r) => r.authorization === `Bearer tok-${teacher.host}`));
  } finally {
    await tearDown(browser, program, lumet, models, school, profile);
  }
});
