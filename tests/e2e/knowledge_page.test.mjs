// The knowledge page against the school server: a typed text is listed, mirrored, found by the
// search and turned into a wiki page; with the server gone the list comes from the mirror and a
// new text waits in the queue until the server is back, then reaches it once.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { callFromPage, launchBrowser, makeProfile, startProgram, tearDown, until } from './harness.mjs';
import { knowledgeAndLinkRoutes, signedInPage, startFakeSchoolServer } from './fake_school_server.mjs';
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
    const { page, foreign } = await signedInPage(browser, program, teacher);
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
    await page.getByRole('button', { name: '급식 지도 안내', exact: true }).click();
    const detail = page.getByRole('dialog');
    await detail.getByRole('button', { name: /AI 업무 분석 \(할 일 추가\)/ }).waitFor();
    await detail.getByRole('button', { name: /텍스트 다운로드/ }).waitFor();
    await screenshot(page, 'knowledge-detail');
    await page.keyboard.press('Escape');
    await row(page, '급식 지도 안내').getByRole('button', { name: '삭제' }).click();
    await page.keyboard.type('삭제');
    assert.equal(await page.getByRole('button', { name: '삭제하기' }).isEnabled(), true);
    await screenshot(page, 'knowledge-delete-dialog');
    await page.keyboard.press('Escape');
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
    // The map's layout has come to rest in the picture.
    if (shots) await page.waitForTimeout(1500);
    await screenshot(page, 'knowledge-map');
    // The dashboard's sync, the uploads and the queue went through the program, offline and back.
    assert.deepEqual(foreign(program.origin), []);
  } finally {
    await tearDown(browser, program, school, models, profile);
  }
});

test('links page: add and delete a link, then offline the mirror without the buttons', async () => {
  const linksTeacher = { host: '127.0.0.146', id: 'links@school.test', password: 'pw-links-1' };
  const profile = makeProfile();
  const state = knowledgeAndLinkRoutes();
  const serve = () =>
    startFakeSchoolServer({
      host: linksTeacher.host,
      accounts: { [linksTeacher.id]: { password: linksTeacher.password, token: 'tok-links' } },
      routes: state.routes,
    });
  let school = await serve();
  const browser = await launchBrowser();
  const program = await startProgram({ profile });
  try {
    const { page } = await signedInPage(browser, program, linksTeacher);
    await page.evaluate(() => (window.location.hash = 'linker'));
    await page.getByRole('heading', { name: '빠른 링크 관리' }).waitFor();
    await page.getByText('아직 추가한 링크가 없습니다.').waitFor();

    const add = async (title, url) => {
      await page.getByRole('button', { name: '+ 새 링크 추가' }).click();
      const dialog = page.getByRole('dialog', { name: '새 링크 추가' });
      await dialog.getByPlaceholder('즐겨찾기 이름을 입력하세요').fill(title);
      await dialog.getByPlaceholder('https://...').fill(url);
      await dialog.getByLabel('교사에게 공유').check();
      await screenshot(page, 'links-add-dialog');
      await dialog.getByRole('button', { name: '추가' }).click();
      await page.getByText('링크가 추가되었습니다.').first().waitFor();
    };
    await add('나이스', 'neis.go.kr');
    const card = (title) => page.locator('li.links-card', { hasText: title });
    await card('나이스').getByRole('link', { name: 'neis.go.kr' }).waitFor();
    assert.equal(await card('나이스').getByRole('link', { name: 'neis.go.kr' }).getAttribute('href'), 'http://neis.go.kr');
    await card('나이스').getByText('교사공유').waitFor();
    assert.deepEqual(state.links.map((l) => [l.title, l.share_teachers, l.sort_order]), [['나이스', true, 0]]);

    await card('나이스').getByRole('button', { name: '삭제' }).click();
    await page.getByText('이 링크를 삭제하시겠습니까?').waitFor();
    await page.locator('[data-sonner-toast]', { hasText: '이 링크를 삭제하시겠습니까?' }).getByRole('button', { name: '삭제' }).click();
    await page.getByText('삭제되었습니다.', { exact: true }).waitFor();
    await page.getByText('아직 추가한 링크가 없습니다.').waitFor();
    assert.deepEqual(state.links, []);

    await add('에듀넷', 'HTTPS://www.edunet.net');
    await card('에듀넷').waitFor();
    await screenshot(page, 'links-online');
    const mirrored = await callFromPage(page, 'GetLocalLinkers');
    assert.deepEqual(mirrored.result.map((l) => [l.title, l.url, l.share_teachers]), [['에듀넷', 'HTTPS://www.edunet.net', true]]);

    // Offline: the mirror, the toast, and neither adding nor deleting.
    await school.close();
    await page.evaluate(() => (window.location.hash = 'knowledge'));
    await page.getByRole('tab', { name: /등록된 지식 문서/ }).waitFor();
    await page.evaluate(() => (window.location.hash = 'linker'));
    await page.getByText('오프라인 모드로 저장된 링크를 불러왔습니다.').waitFor();
    assert.equal(await card('에듀넷').getByRole('link').getAttribute('href'), 'HTTPS://www.edunet.net');
    assert.equal(await page.getByRole('button', { name: '+ 새 링크 추가' }).count(), 0);
    assert.equal(await page.getByRole('button', { name: '삭제' }).count(), 0);
    await screenshot(page, 'links-offline');

    school = await serve();
    await page.evaluate(() => window.dispatchEvent(new Event('server-online')));
    await page.getByRole('button', { name: '+ 새 링크 추가' }).waitFor();
    await card('에듀넷').getByRole('button', { name: '삭제' }).waitFor();
  } finally {
    await tearDown(browser, program, school, profile);
  }
});
