// The knowledge page against the school server: a typed text is listed, mirrored, found by the
// search and turned into a wiki page; with the server gone the list comes from the mirror and a
// new text waits in the queue until the server is back, then reaches it once.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { callFromPage, launchBrowser, makeProfile, startProgram } from './harness.mjs';
import { knowledgeAndLinkRoutes, loopbackPage, signInAtSchool, startFakeSchoolServer } from './fake_school_server.mjs';
import { startFakeModelServer } from './fake_model_server.mjs';

const kSchoolHost = '127.0.0.144';
const kModelHost = '127.0.0.145';
const teacher = { host: kSchoolHost, id: 'knowledge@school.test', password: 'pw-knowledge-1' };
const kWikiPage = '## 주제: 급식 지도\n\n1. 급식 시간은 12시 10분에 시작합니다.';
const kTriples = JSON.stringify([{ subject: '급식 지도', predicate: '포함한다', object: '알레르기 확인' }]);
const shots = process.env.KESTROWAN_SCREENSHOTS;

async function screenshot(page, name) {
  if (shots) await page.screenshot({ path: `${shots}/${name}.png` });
}

async function until(fn, what, ms = 20000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 200));
  }
}

const call = callFromPage;

async function startSchool(state) {
  return startFakeSchoolServer({
    host: kSchoolHost,
    accounts: { [teacher.id]: { password: teacher.password, token: 'tok-knowledge' } },
    routes: state.routes,
    aiProxy: (entry) => (entry.body.includes('온톨로지') ? kTriples : kWikiPage),
  });
}

async function addText(page, title, content) {
  await page.getByRole('tab', { name: /새 문서 추가/ }).click();
  await page.getByPlaceholder('문서 제목을 입력하세요').fill(title);
  await page.getByLabel('본문 내용').fill(content);
  await page.getByRole('button', { name: '지식베이스에 등록' }).click();
}

const row = (page, title) => page.locator('tr', { has: page.getByRole('button', { name: title, exact: true }) });

test('knowledge page: add, mirror, search, wiki; offline list and queue sent once on return', async () => {
  const profile = makeProfile();
  const state = knowledgeAndLinkRoutes();
  let school = await startSchool(state);
  const models = await startFakeModelServer({ host: kModelHost, models: ['nomic-embed-text'] });
  const browser = await launchBrowser();
  const program = await startProgram({ profile, env: { OLLAMA_HOST: models.url, SCHOOL_SYNC_API_KEY: 'e2e-key-37' } });
  try {
    const { page } = await loopbackPage(browser);
    await page.goto(program.launchUrl, { waitUntil: 'domcontentloaded' });
    await signInAtSchool(page, teacher);
    await page.getByRole('button', { name: '업무 관련', exact: true }).click();
    await page.locator('[data-page="knowledge"]').click();
    await page.getByText('등록된 지식 문서가 없습니다. 새 문서를 추가해 AI 검색을 활용해보세요.').waitFor();

    await addText(page, '급식 지도 안내', '급식 시간은 12시 10분에 시작합니다. 담임교사는 알레르기가 있는 학생의 식단을 먼저 확인하고 배식 순서를 안내합니다.');
    await page.getByText('문서가 지식베이스에 등록되었습니다.').waitFor();
    await row(page, '급식 지도 안내').waitFor();
    assert.equal(state.docs.length, 1);
    const id = state.docs[0].id;

    const mirror = await call(page, 'GetLocalKnowledge');
    assert.deepEqual(mirror.result.map((d) => d.id), [id]);
    const found = await until(async () => {
      const r = await call(page, 'SearchKnowledge', '급식 시간', 3);
      return (r.result ?? []).find((hit) => hit.doc_id === id) ? r : null;
    }, 'the search to find the document');
    assert.ok(found);

    await row(page, '급식 지도 안내').getByRole('img', { name: '위키 반영 완료' }).waitFor({ timeout: 30000 });
    await screenshot(page, 'knowledge-list');
    await page.getByRole('tab', { name: /위키검색/ }).click();
    await page.getByRole('button', { name: /급식 지도/ }).first().click();
    await page.locator('.knowledge-wiki-page').getByText('급식 시간은 12시 10분에 시작합니다.', { exact: false }).first().waitFor();
    await page.getByRole('button', { name: '위키 삭제' }).waitFor();
    await screenshot(page, 'knowledge-wiki');

    // The server goes away: the list comes from the mirror and a new text is queued.
    await school.close();
    await page.getByRole('tab', { name: /새 문서 추가/ }).click();
    await page.getByRole('tab', { name: /등록된 지식 문서/ }).click();
    await page.getByText('오프라인 모드로 로컬 저장된 데이터를 사용합니다.').waitFor();
    await row(page, '급식 지도 안내').waitFor();
    await addText(page, '오프라인 메모', '다음 주부터 체육관 사용 시간이 바뀝니다. 오전에는 저학년이, 오후에는 고학년이 사용하며 방과후 수업은 강당에서 합니다.');
    const offlineRow = row(page, '오프라인 메모');
    await offlineRow.getByText('나 (오프라인)').waitFor();
    await screenshot(page, 'knowledge-offline');
    const queue = await page.evaluate(() => JSON.parse(localStorage.getItem('offline_knowledge_queue') ?? '[]'));
    assert.deepEqual(queue.map((d) => d.title), ['오프라인 메모']);

    // Back: two announcements close together still send the document once.
    school = await startSchool(state);
    await page.evaluate(() => {
      window.dispatchEvent(new Event('server-online'));
      window.dispatchEvent(new Event('server-online'));
    });
    await page.getByText('1개의 오프라인 등록 문서가 서버와 동기화되었습니다.').waitFor();
    await until(async () => (await row(page, '오프라인 메모').getByText(/김교사/).count()) > 0, 'the server list');
    const posts = school.requests.filter((r) => r.method === 'POST' && r.path === '/api/plugins/knowledge/docs');
    assert.equal(posts.length, 1);
    assert.equal(state.docs.filter((d) => d.title === '오프라인 메모').length, 1);
    assert.equal(await page.evaluate(() => localStorage.getItem('offline_knowledge_queue')), null);

    await page.getByRole('tab', { name: /새 문서 추가/ }).click();
    await screenshot(page, 'knowledge-add');
    await page.getByRole('tab', { name: /위키 맵/ }).click();
    await page.getByText('업무 규칙 지식 그래프 (Ontology Map)').waitFor();
    await page.waitForTimeout(1500);
    await screenshot(page, 'knowledge-map');
  } finally {
    await browser.close();
    await program.stop();
    await school.close();
    await models.close();
    profile.remove();
  }
});
