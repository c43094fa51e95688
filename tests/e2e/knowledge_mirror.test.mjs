// The knowledge mirror, the todo extraction and the query refinement through the running program's
// bridge: files fetched from a fake school server into the folder beside a copy of the program and
// opened through a fake xdg-open, todos drafted by the fake model server and announced as events,
// and a query respaced by it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { bridgePage, callFromPage, fakeOpener, launchBrowser, makeProfile, programCopy, programPath, startProgram, tearDown, until } from './harness.mjs';
import { startFakeSchoolServer } from './fake_school_server.mjs';
import { startFakeModelServer } from './fake_model_server.mjs';

const kSchoolHost = '127.0.0.104';
const kModelHost = '127.0.0.105';
// Nothing listens here: the school server counts as down, so no cloud proxy is tried.
const kDownBase = 'http://127.0.0.106:5200';
const kEncodedPath = '/uploads/knowledge/%ED%95%99%EA%B5%90%20%EA%B7%9C%EC%A0%95.pdf';
const kPdf = '%PDF-1.4\n학교 규정 본문\n%%EOF\n';

const kTodos = [
  { title: '학교폭력 사안 보고', description: '사안 인지 후 48시간 안에 교육지원청에 보고', checklist: ['사안 접수 대장 기록', '  ', '학교장 보고'] },
  { title: '전담기구 회의 소집', description: '3일 안에 회의', checklist: ['위원 연락', '회의록 작성'] },
];

test('mirrored files, todos from a notice and a respaced query, through the bridge', async () => {
  const profile = makeProfile();
  const { bin, copy } = programCopy(profile.root);
  // Nothing is written beside the program: its folder keeps what the copy put there.
  const installed = readdirSync(bin);
  const opener = fakeOpener(profile.root);
  const school = await startFakeSchoolServer({ host: kSchoolHost, files: { [kEncodedPath]: kPdf, '/uploads/x.pdf': 'outside' } });
  const models = await startFakeModelServer({
    host: kModelHost,
    models: ['llama3', 'Qwen2.5:7b'],
    chat: (request) => (request.messages?.[1]?.content?.includes('[학교 지침/문서]') ? JSON.stringify(kTodos) : undefined),
    generate: (request) => (request.prompt.includes('입력: 학교폭력신고방법') ? ' 학교폭력 신고 방법\n' : ''),
  });
  const program = await startProgram({
    profile,
    program: copy,
    env: { OLLAMA_HOST: models.url, PATH: `${opener.dir}:${process.env.PATH}` },
  });
  const browser = await launchBrowser();
  try {
    const page = await bridgePage(browser, program);
    assert.deepEqual(await callFromPage(page, 'SetAPIBase', kDownBase), { result: null });

    const docs = [
      {
        id: 'doc-1',
        title: '학교 규정',
        source_type: 'file',
        original_filename: '학교 규정.pdf',
        file_url: 'uploads/knowledge/학교 규정.pdf',
        markdown_content: '# 학교 규정',
        created_at: '2025-03-02T09:00:00Z',
        user: { name: '김교사', grade: 3, class_num: 2 },
      },
      { id: '../x', title: '밖', source_type: 'file', original_filename: 'x.pdf', file_url: '/uploads/x.pdf', markdown_content: '', created_at: '2025-03-01T09:00:00Z' },
    ];
    assert.deepEqual(await callFromPage(page, 'SyncKnowledge', JSON.stringify(docs), `http://${kSchoolHost}:5200/`, 'tok-e2e'), { result: null });
    // The mirrored files live in the teacher's private profile folder, nothing beside the program.
    const folder = join(profile.APPDATA, 'kestrowan', 'knowledge_files');
    const target = join(folder, 'doc-1.pdf');
    await until(() => existsSync(target) && readFileSync(target, 'utf8') === kPdf, 'the downloaded file');
    await until(() => program.output().includes('[SyncKnowledge] Background sync completed.'), 'the downloader to end');
    assert.deepEqual(readdirSync(folder), ['doc-1.pdf']);
    assert.deepEqual(readdirSync(bin), installed);
    assert.equal(statSync(folder).mode & 0o777, 0o700);
    assert.equal(statSync(target).mode & 0o777, 0o600);
    const fetched = school.requests.filter((r) => r.path.startsWith('/uploads/'));
    assert.deepEqual(fetched.map((r) => [r.path, r.authorization]), [[kEncodedPath, 'Bearer tok-e2e']]);

    const local = await callFromPage(page, 'GetLocalKnowledge');
    assert.deepEqual(local.result.map((d) => d.id), ['doc-1', '../x']);
    assert.deepEqual(local.result[0].user, { name: '김교사', grade: 3, class_num: 2 });
    assert.equal('user' in local.result[1], false);

    assert.deepEqual(await callFromPage(page, 'OpenLocalKnowledgeFile', 'doc-1', '학교 규정.pdf'), { result: null });
    await until(() => opener.opened().length > 0, 'xdg-open to run');
    assert.deepEqual(opener.opened(), [[target]]);
    assert.deepEqual(await callFromPage(page, 'OpenLocalKnowledgeFile', '../x', 'x.pdf'), {
      error: '로컬에 다운로드된 파일이 없습니다 (동기화 지연 또는 오프라인 캐시 실패)',
    });
    assert.deepEqual(await callFromPage(page, 'DeleteLocalKnowledge', '../x'), { result: null });
    assert.equal(existsSync(join(bin, 'x.pdf')), false);
    assert.deepEqual((await callFromPage(page, 'GetLocalKnowledge')).result.map((d) => d.id), ['doc-1']);

    // Todos: a page subscribed to the events hears each stored one.
    await page.evaluate(async () => {
      window.extracted = [];
      const source = new EventSource('/bridge/events');
      await new Promise((resolve) => source.addEventListener('open', resolve, { once: true }));
      source.addEventListener('todo:extracted', (e) => window.extracted.push(JSON.parse(e.data)));
    });
    const notice = '# 학교폭력 대응\n사안을 알게 된 교직원은 즉시 학교장에게 보고하고 48시간 안에 교육지원청에 보고합니다.';
    assert.deepEqual(await callFromPage(page, 'ExtractTodoAndNotifyFromDoc', '학교폭력 대응 지침', notice), { result: null });
    const chats = models.requests.filter((r) => r.path === '/api/chat');
    assert.equal(chats.length, 1, 'the JSON answer is read as the model wrote it, without proofreading');
    assert.equal(chats[0].body.model, 'Qwen2.5:7b');
    const events = await until(async () => {
      const got = await page.evaluate(() => window.extracted);
      return got.length >= 2 ? got : null;
    }, 'two todo:extracted events');
    assert.deepEqual(events, kTodos.map((t) => ({ title: t.title, description: t.description, doc_title: '학교폭력 대응 지침' })));
    const todos = (await callFromPage(page, 'GetTodos', 'school', 'all')).result;
    const byTitle = Object.fromEntries(todos.map((t) => [t.title, t]));
    assert.deepEqual(JSON.parse(byTitle['학교폭력 사안 보고'].checklist), [
      { text: '사안 접수 대장 기록', done: false },
      { text: '학교장 보고', done: false },
    ]);
    assert.deepEqual(JSON.parse(byTitle['전담기구 회의 소집'].checklist), [
      { text: '위원 연락', done: false },
      { text: '회의록 작성', done: false },
    ]);
    assert.equal(byTitle['전담기구 회의 소집'].priority, 2);
    assert.deepEqual(await callFromPage(page, 'ExtractTodoAndNotifyFromDoc', '짧음', '아홉 글자 입니다'), {
      error: '문서 내용이 너무 짧아 할 일을 추출할 수 없습니다',
    });

    assert.deepEqual(await callFromPage(page, 'RefineSearchQuery', '학교폭력신고방법'), { result: '학교폭력 신고 방법' });
    assert.deepEqual(await callFromPage(page, 'RefineSearchQuery', '학교 폭력'), { result: '학교 폭력' });
    assert.equal(models.requests.filter((r) => r.path === '/api/generate').length, 1);
    await page.close();
  } finally {
    await tearDown(browser, program, school, models, profile);
  }
});
