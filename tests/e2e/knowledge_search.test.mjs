// Three school rule texts indexed through the bridge are searched with the model server running,
// and again after a restart with it stopped: the full text alone still puts the right chunk first.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { bridgePage, callFromPage, launchBrowser, makeProfile, startProgram, tearDown, until } from './harness.mjs';
import { startFakeModelServer } from './fake_model_server.mjs';

const rules = [
  ['rule-trip', '체험학습 운영 규정', 'pdf', '# 체험학습\n체험학습 신청 기한은 출발 7일 전까지이며 보호자 동의서를 첨부합니다. 결과 보고서는 다녀온 뒤 일주일 안에 냅니다.'],
  ['rule-overtime', '교원 복무 안내', 'pdf', '# 초과근무\n초과근무를 신청하려면 전날까지 복무 시스템에 입력하고 교감의 승인을 받아야 합니다. 승인 없는 근무는 인정되지 않습니다.'],
  ['rule-violence', '학교폭력 대응 매뉴얼', 'hwp', '# 신고\n학교폭력 사안을 알게 된 교직원은 즉시 학교장에게 보고하고 전담기구에 신고합니다. 신고자의 신원은 보호됩니다.'],
];

test('a compound question finds its rule first, with vectors and after a restart without them', async () => {
  const profile = makeProfile();
  const models = await startFakeModelServer({ host: '127.0.0.60', models: ['nomic-embed-text'] });
  const env = { OLLAMA_HOST: models.url };
  const browser = await launchBrowser();
  let program = await startProgram({ profile, env });
  try {
    let page = await bridgePage(browser, program);
    assert.deepEqual(await callFromPage(page, 'GetIndexedDocIDs'), { result: null });
    for (const args of rules) assert.deepEqual(await callFromPage(page, 'IndexDocument', ...args), { result: null });
    assert.ok(models.embeddings.length >= 3);
    const ids = await callFromPage(page, 'GetIndexedDocIDs');
    assert.deepEqual([...ids.result].sort(), ['rule-overtime', 'rule-trip', 'rule-violence']);

    // The cache reload runs after indexing has answered.
    const first = await until(async () => {
      const r = await callFromPage(page, 'SearchKnowledge', '체험학습신청기한', 5);
      return r.result?.length ? r.result : null;
    });
    assert.equal(first[0].doc_id, 'rule-trip');
    assert.equal(first[0].doc_title, '체험학습 운영 규정');
    assert.match(first[0].display_text, /^\[체험학습\]\n체험학습 신청 기한은/);
    assert.ok(first.every((h) => h.is_semantic === true));
    await page.close();
    await program.stop();

    await models.close();
    program = await startProgram({ profile, env });
    page = await bridgePage(browser, program);
    const again = await callFromPage(page, 'SearchKnowledge', '체험학습신청기한', 5);
    assert.equal(again.result[0].doc_id, 'rule-trip');
    assert.ok(again.result.every((h) => h.is_semantic === false));
    assert.deepEqual(await callFromPage(page, 'SearchKnowledge', 'a b', 5), { result: [] });
    assert.deepEqual(await callFromPage(page, 'SearchKnowledge', '', 0), { result: [] });
    assert.ok((await callFromPage(page, 'IndexDocument', 'x', 't', 'pdf')).error, 'a missing argument is refused');
    await page.close();
  } finally {
    await tearDown(program, browser, profile);
  }
});
