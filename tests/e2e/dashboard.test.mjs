// The start page against the fake school server and the fake model server: opening it indexes the
// school's documents and announcements, a question is answered piece by piece with its references,
// the viewer opens the referenced document, a stopped answer stays stopped, and the conversation
// and the announcements' index both survive a restart.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { bridgePage, callFromPage, launchBrowser, makeProfile, startProgram, tearDown, until } from './harness.mjs';
import { loopbackPage, signInAtSchool, startFakeSchoolServer } from './fake_school_server.mjs';
import { startFakeModelServer } from './fake_model_server.mjs';

const kSchoolHost = '127.0.0.148';
const kModelHost = '127.0.0.149';
const teacher = { host: kSchoolHost, id: '010-1111-2222', password: 'pw-dashboard' };
const shots = process.env.KESTROWAN_SCREENSHOTS;

const kDocs = [
  {
    id: 'doc-trip',
    title: '체험학습 운영 규정',
    source_type: 'file',
    original_filename: '체험학습 운영 규정.hwp',
    file_url: '/uploads/knowledge/체험학습 운영 규정.hwp',
    markdown_content:
      '# 체험학습 신청\n교외체험학습 신청 기한은 출발 7일 전까지이며 보호자 동의서와 체험학습 계획서를 함께 첨부하여 담임교사에게 제출합니다.\n\n' +
      '# 결과 보고\n결과 보고서는 다녀온 뒤 7일 안에 담임교사에게 내며, 사진이나 소감문 같은 증빙 자료를 함께 붙여 학교장의 확인을 받습니다.',
  },
  {
    id: 'doc-overtime',
    title: '교원 복무 안내',
    source_type: 'pdf',
    markdown_content:
      '# 초과근무\n초과근무를 신청하려면 전날까지 복무 시스템에 입력하고 교감의 승인을 받아야 합니다. 승인 없이 한 근무는 초과근무로 인정되지 않습니다.',
  },
];
const kAnnouncements = [{ id: 'ann-501', title: '현장체험학습 보호자 동의서 제출 안내', content: '현장체험학습 보호자 동의서는 3월 15일까지 행정실로 제출해 주십시오. 동의서를 내지 않은 학생은 당일 학교에 남아 대체 수업을 받습니다.' }];

const lastAnswer = (page) => page.locator('.kchat-msg-ai').last();

// The page's requests from now on, in order, each marked once answered.
function recordRequests(page) {
  const seen = [];
  const answered = (request) => {
    const entry = seen.find((e) => e.request === request);
    if (entry) entry.done = true;
  };
  page.on('request', (request) => seen.push({ request, path: new URL(request.url()).pathname, done: false }));
  page.on('requestfinished', answered);
  page.on('requestfailed', answered);
  return seen;
}

// A sync's last step is the index lookup after its announcement fetch: it has ended once that
// lookup and every index change it asked for (removals, additions) have been answered.
function secondSyncEnded(seen) {
  // The page asks the school server through the program's relay.
  const fetched = seen.findIndex((e) => e.path === '/bridge/relay/school/api/plugins/announcement');
  if (fetched < 0) return false;
  const lookup = seen.slice(fetched).find((e) => e.path === '/bridge/call/GetIndexedDocIDs');
  const changes = seen.filter((e) => e.path === '/bridge/call/DeleteDocumentIndex' || e.path === '/bridge/call/IndexDocument');
  return Boolean(lookup?.done) && changes.every((e) => e.done);
}

test('the dashboard answers from the synced documents, opens them, stops, and keeps it all across a restart', async () => {
  const profile = makeProfile();
  const models = await startFakeModelServer({
    host: kModelHost,
    models: ['qwen2.5:1.5b', 'nomic-embed-text'],
    proofread: () => '교외체험학습은 출발 7일 전까지 신청합니다.',
    generate: (request) => (String(request.prompt).includes('체험학습신청기한') ? '체험학습 신청 기한' : ''),
  });
  const school = await startFakeSchoolServer({
    host: kSchoolHost,
    accounts: { [teacher.id]: { password: teacher.password, token: 'tok-dashboard' } },
    knowledgeSync: () => ({ all_ids: kDocs.map((d) => d.id), updated_docs: kDocs }),
    announcements: () => kAnnouncements,
  });
  const env = { OLLAMA_HOST: models.url };
  const browser = await launchBrowser();
  let program = await startProgram({ profile, env });
  const { context, page } = await loopbackPage(browser);
  try {
    await page.goto(program.launchUrl);
    await signInAtSchool(page, teacher);
    await page.getByText('업무 규정(지식베이스) 통합 검색').waitFor();
    await page.getByText('동기화된 문서 수: 2건').waitFor();

    // Opening the page indexed the documents and the announcement.
    let bridge = await bridgePage(browser, program);
    await until(async () => {
      const ids = (await callFromPage(bridge, 'GetIndexedDocIDs')).result ?? [];
      return ['doc-trip', 'doc-overtime', 'ann-501'].every((id) => ids.includes(id));
    }, 'the documents in the index');
    const announcementRequest = school.requests.find((r) => r.path === '/api/plugins/announcement');
    assert.equal(announcementRequest.query, '?page_size=1000');
    assert.equal(announcementRequest.authorization, 'Bearer tok-dashboard');
    if (shots) await page.screenshot({ path: `${shots}/dashboard-empty.png` });

    // A question typed without blanks is searched respaced and answered as typed, chunk by chunk.
    const first = models.queueStream();
    await page.getByLabel('질문').fill('체험학습신청기한');
    await page.getByLabel('질문').press('Enter');
    const request = await first.started;
    assert.equal(request.model, 'qwen2.5:1.5b');
    const system = request.messages.find((m) => m.role === 'system').content;
    assert.match(system, /### \[참고1\] 체험학습 운영 규정\n/);
    assert.equal(request.messages.find((m) => m.role === 'user').content, '체험학습신청기한');
    assert.equal(await page.evaluate(() => window.isAIGenerating), true);
    await lastAnswer(page).getByText(/규정 및 지침을 확인하며 답변을 작성 중입니다/).waitFor();
    if (shots) await page.screenshot({ path: `${shots}/dashboard-thinking.png` });
    const pieces = ['교외체험학습은 ', '**출발 7일 전까지** ', '신청합니다.'];
    let shown = '';
    for (const piece of pieces) {
      first.send(piece);
      shown += piece.replaceAll('**', '');
      await lastAnswer(page).locator('.kchat-bubble', { hasText: shown.trim() }).waitFor();
    }
    first.end();
    await lastAnswer(page).getByText(/^완료 소요 시간: \d+\.\d초$/).waitFor();
    assert.equal(await page.evaluate(() => window.isAIGenerating), false);

    // The references, then the viewer on the referenced document.
    await lastAnswer(page).getByRole('button', { name: /^참고 규정 문서 \(\d+건\)$/ }).click();
    const trip = lastAnswer(page).locator('.kchat-ref', { hasText: '체험학습 운영 규정' }).first();
    await trip.getByRole('button', { name: '문서 보기' }).click();
    const viewer = page.getByRole('dialog');
    await viewer.getByRole('heading', { name: '체험학습 운영 규정' }).waitFor();
    await viewer.getByText('결과 보고서는 다녀온 뒤 7일 안에', { exact: false }).waitFor();
    await viewer.getByText('원본 파일: 체험학습 운영 규정.hwp (서버에는 최적화를 위해 추출된 텍스트만 보관됩니다)').waitFor();
    await viewer.getByLabel('문서 내 검색').fill('7일');
    assert.equal(await viewer.locator('.docviewer-counter').textContent(), '1 / 2');
    await viewer.getByLabel('문서 내 검색').press('Enter');
    assert.equal(await viewer.locator('.docviewer-counter').textContent(), '2 / 2');
    if (shots) await page.screenshot({ path: `${shots}/dashboard-viewer.png` });
    await viewer.getByRole('button', { name: '닫기' }).click();
    await viewer.waitFor({ state: 'detached' });
    if (shots) await page.screenshot({ path: `${shots}/dashboard-answer.png` });

    // A second answer stopped halfway keeps its text and the note, and nothing after.
    const second = models.queueStream();
    await page.getByLabel('질문').fill('초과근무 신청 방법');
    await page.getByRole('button', { name: /보내기/ }).click();
    await second.started;
    second.send('초과근무는 전날까지 ');
    await lastAnswer(page).getByText('초과근무는 전날까지').waitFor();
    // Once the program has answered the cancel, the stopped stream can send nothing more.
    const cancelled = page.waitForResponse((r) => new URL(r.url()).pathname === '/bridge/call/CancelAIGenerate');
    await page.getByRole('button', { name: '중지' }).click();
    assert.deepEqual(await (await cancelled).json(), { result: null });
    await second.closed;
    await lastAnswer(page).getByText('(답변 생성이 중단되었습니다)').waitFor();
    assert.equal((await lastAnswer(page).locator('.kchat-bubble').innerText()).trim(), '초과근무는 전날까지\n\n(답변 생성이 중단되었습니다)');
    assert.equal(await page.evaluate(() => window.isAIGenerating), false);
    if (shots) await page.screenshot({ path: `${shots}/dashboard-stopped.png` });

    // A restart on the same address: the conversation is there again, and the second sync keeps
    // the announcement in the index.
    const port = program.port;
    const syncsBefore = school.requests.filter((r) => r.path === '/api/plugins/announcement').length;
    await bridge.close();
    await program.stop();
    program = await startProgram({ profile, env: { ...env, KESTROWAN_UI_PORT: String(port) } });
    assert.equal(program.port, port);
    const calls = recordRequests(page);
    await page.goto(program.launchUrl);
    await signInAtSchool(page, { ...teacher, modeChosen: true });
    // One conversation, both questions in it, the stopped answer shown finished.
    await page.getByRole('button', { name: '체험학습신청기한', exact: true }).waitFor();
    assert.equal(await page.locator('.kchat-history-list li').count(), 1);
    assert.deepEqual(await page.locator('.kchat-msg-user').allInnerTexts(), ['체험학습신청기한', '초과근무 신청 방법']);
    await page.locator('.kchat-msg-ai').nth(1).getByText('교외체험학습은 출발 7일 전까지 신청합니다.', { exact: false }).first().waitFor();
    await lastAnswer(page).getByText('(답변 생성이 중단되었습니다)').waitFor();
    assert.equal(await page.getByRole('button', { name: '중지' }).count(), 0);

    await until(() => school.requests.filter((r) => r.path === '/api/plugins/announcement').length > syncsBefore, 'the second sync');
    await until(() => secondSyncEnded(calls), "the second sync's last index call");
    bridge = await bridgePage(browser, program);
    const ids = (await callFromPage(bridge, 'GetIndexedDocIDs')).result;
    assert.ok(ids.includes('ann-501'), `announcement still indexed: ${ids}`);
    const hits = (await callFromPage(bridge, 'SearchKnowledge', '보호자 동의서 제출', 5)).result;
    assert.ok(hits.some((h) => h.doc_id === 'ann-501'), 'the announcement is still found');
    await bridge.close();
  } finally {
    await tearDown(context, browser, program, school, models, profile);
  }
});
