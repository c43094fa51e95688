// A mirrored and indexed document becomes a wiki page with its triples through the running
// program's bridge: written by the fake school server's AI proxy, falling back to a fake model
// server that refuses, and finished after a restart that cut a run short.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { bridgePage, callFromPage, launchBrowser, makeProfile, startProgram, tearDown, until } from './harness.mjs';
import { startFakeSchoolServer } from './fake_school_server.mjs';
import { bigramEmbedding } from './fake_model_server.mjs';
import { readRequestBody } from './request_body.mjs';

const kSchoolHost = '127.0.0.112';
const kModelHost = '127.0.0.113';
const kKey = 'e2e-sync-key-7731';
const kDoc = '3f2a9c1e-8b7d-4e6f-a1b2-c3d4e5f60718';
const kRef = '0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d';
const kPage = `## 주제: 현장체험학습 운영\n\n1. 출발 7일 전까지 신청합니다.\n\n---\n📎 참조 문서: ${kDoc}, ${kRef}`;
const kTriples = JSON.stringify([
  { subject: '현장체험학습', predicate: '포함한다', object: '보호자 동의서' },
  { subject: '담임교사', predicate: '담당한다', object: '현장체험학습' },
]);

// The local model server: vectors for indexing, and chats answered 404 while `refuse` is set.
async function startModelServer() {
  const state = { refuse: false, chats: [] };
  const server = createServer((req, res) => {
    readRequestBody(req, (body) => {
      const path = new URL(req.url, 'http://x').pathname;
      const request = body ? JSON.parse(body) : {};
      const json = (status, value) => {
        res.writeHead(status, { 'Content-Type': 'application/json' });
        res.end(JSON.stringify(value));
      };
      if (path === '/api/tags') return json(200, { models: [{ name: 'qwen2.5:3b', size: 1, modified_at: '2025-01-01T00:00:00Z' }] });
      if (path === '/api/embeddings') return json(200, { embedding: bigramEmbedding(request.prompt ?? '', 64) });
      if (path === '/api/chat') {
        state.chats.push(request);
        return state.refuse ? json(404, { error: 'model not found' }) : json(200, { message: { role: 'assistant', content: kTriples } });
      }
      return json(404, { error: 'not found' });
    });
  });
  await new Promise((resolve) => server.listen(0, kModelHost, resolve));
  return {
    url: `http://${kModelHost}:${server.address().port}`,
    state,
    close: () => new Promise((r) => { server.closeAllConnections(); server.close(() => r()); }),
  };
}

test('a mirrored document becomes a wiki page with triples, a failing fallback says so, a cut run resumes', async () => {
  const profile = makeProfile();
  const models = await startModelServer();
  const proxy = { mode: 'page', release: null };
  const school = await startFakeSchoolServer({
    host: kSchoolHost,
    aiProxy: (entry) => {
      const ontology = entry.body.includes('온톨로지');
      if (proxy.mode === 'fail') return [500, { error: 'upstream down' }];
      if (proxy.mode === 'hold' && !ontology) return new Promise((resolve) => { proxy.release = () => resolve([500, {}]); });
      return ontology ? kTriples : kPage;
    },
  });
  const env = { OLLAMA_HOST: models.url, SCHOOL_SYNC_API_KEY: kKey };
  const browser = await launchBrowser();
  let program = await startProgram({ profile, env });
  try {
    let page = await bridgePage(browser, program);
    const base = `http://${kSchoolHost}:5200`;
    assert.deepEqual(await callFromPage(page, 'SetAPIBase', base), { result: null });
    const content = '# 현장체험학습\n체험학습 신청은 출발 7일 전까지 보호자 동의서를 붙여 냅니다.';
    const docs = [{ id: kDoc, title: '현장체험학습 운영 계획', source_type: 'file', original_filename: '', file_url: '', markdown_content: content, created_at: '2025-03-02T09:00:00Z' }];
    assert.deepEqual(await callFromPage(page, 'SyncKnowledge', JSON.stringify(docs), `${base}/`, 'tok'), { result: null });
    assert.deepEqual(await callFromPage(page, 'IndexDocument', kDoc, '현장체험학습 운영 계획', 'file', content), { result: null });
    const status = async () => (await callFromPage(page, 'GetWikiSynthesisStatus', kDoc)).result;
    await until(async () => (await status()) === 'done', 'the page to be written');

    const pages = (await callFromPage(page, 'GetWikiPages')).result;
    assert.equal(pages.length, 1);
    assert.equal(pages[0].topic, '현장체험학습 운영');
    assert.deepEqual([...pages[0].source_doc_ids].sort(), [kRef, kDoc].sort());
    assert.equal(pages[0].synth_model, 'gpt-4o-mini');
    assert.match(pages[0].updated_at, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/);
    const wiki = (await callFromPage(page, 'GetWikiPage', pages[0].id)).result;
    assert.equal(wiki.content, kPage);
    const graph = await until(async () => {
      const g = (await callFromPage(page, 'GetOntologyGraph')).result;
      return g.links.length === 2 ? g : null;
    }, 'the triples');
    assert.deepEqual(graph.links[0], { source: '현장체험학습', target: '보호자 동의서', label: '포함한다' });
    assert.equal(graph.nodes.find((n) => n.id === '현장체험학습').wiki_id, pages[0].id);
    const found = (await callFromPage(page, 'SearchWikiPages', '체험학습 동의서', 5)).result;
    assert.deepEqual(found.map((p) => p.id), [pages[0].id]);
    const posts = school.requests.filter((r) => r.path === '/api/ai/proxy/chat');
    assert.ok(posts.length >= 2);
    for (const post of posts) assert.equal(post.authorization, `Bearer ${kKey}`);
    assert.equal(models.state.chats.length, 0, 'nothing is proofread or sent to the local server');

    // The proxy fails and the local server has no such model.
    proxy.mode = 'fail';
    models.state.refuse = true;
    assert.deepEqual(await callFromPage(page, 'TriggerWikiSynthesis', kDoc), { result: null });
    await until(async () => (await status()) === 'failed:fallback Ollama error: 404', 'the fallback failure');
    assert.equal(models.state.chats.at(-1).model, 'qwen2.5:3b');

    // The program ends while the proxy holds the run.
    proxy.mode = 'hold';
    models.state.refuse = false;
    assert.deepEqual(await callFromPage(page, 'TriggerWikiSynthesis', kDoc), { result: null });
    await until(async () => (await status()) === 'processing' && proxy.release, 'the run to start');
    await page.close();
    await program.stop();
    proxy.release();
    assert.equal(program.output().includes(kKey), false, 'the key never reaches the console');

    proxy.mode = 'page';
    program = await startProgram({ profile, env });
    page = await bridgePage(browser, program);
    assert.equal(await status(), 'failed:interrupted');
    assert.deepEqual(await callFromPage(page, 'SetAPIBase', base), { result: null });
    assert.deepEqual(await callFromPage(page, 'TriggerWikiSynthesis', kDoc), { result: null });
    await until(async () => (await status()) === 'done', 'the resumed run');
    assert.equal((await callFromPage(page, 'GetWikiPages')).result.length, 1);
    assert.equal(program.output().includes(kKey), false);
    await page.close();
  } finally {
    await tearDown(program, browser, school, models, profile);
  }
});
