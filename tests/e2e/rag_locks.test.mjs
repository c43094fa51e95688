// After start-up the program still holds its locks on the retrieval database, so another program
// reading the file never takes the program's shared memory for abandoned, and a re-index of a
// changed document that follows keeps its new rows.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { bridgePage, callFromPage, launchBrowser, makeProfile, startProgram, tearDown, until } from './harness.mjs';

const kBefore = '# 체험학습\n체험학습 신청 기한은 출발 7일 전까지이며 보호자 동의서를 첨부합니다. 결과 보고서는 다녀온 뒤 일주일 안에 냅니다.';
const kAfter = '# 체험학습\n체험학습 신청 기한은 출발 10일 전까지로 바뀌었으며 보호자 동의서와 일정표를 함께 첨부합니다. 보고서는 사흘 안에 냅니다.';

// The POSIX locks the process holds on the file, as the kernel lists them.
function locksHeld(pid, file) {
  const inode = String(statSync(file).ino);
  return readFileSync('/proc/locks', 'utf8')
    .split('\n')
    .map((line) => line.trim().split(/\s+/))
    .filter((f) => f[1] === 'POSIX' && f[4] === String(pid) && f[5]?.endsWith(`:${inode}`)).length;
}

function outsideRead(db, sql) {
  return execFileSync('sqlite3', [db, sql], { encoding: 'utf8' }).trim();
}

test('the retrieval database keeps its locks, and a re-index after an outside read keeps its rows', async () => {
  const profile = makeProfile();
  const browser = await launchBrowser();
  // No model server: indexing keeps full-text rows only, at once.
  const program = await startProgram({ profile, env: { OLLAMA_HOST: 'http://127.0.1.40:9' } });
  try {
    const db = join(profile.APPDATA, 'kestrowan', 'knowledge_rag.db');
    const shm = `${db}-shm`;
    await until(() => existsSync(shm));
    const page = await bridgePage(browser, program);
    assert.deepEqual(await callFromPage(page, 'IndexDocument', 'rule-trip', '체험학습 운영 규정', 'pdf', kBefore), { result: null });
    assert.ok(locksHeld(program.child.pid, shm) > 0, 'the program holds a lock on the shared memory after start-up');

    assert.equal(outsideRead(db, "SELECT COUNT(*) FROM rag_chunks WHERE doc_id = 'rule-trip'"), '1');
    assert.deepEqual(await callFromPage(page, 'IndexDocument', 'rule-trip', '체험학습 운영 규정', 'pdf', kAfter), { result: null });
    const text = outsideRead(db, "SELECT chunk_text FROM rag_chunks WHERE doc_id = 'rule-trip'");
    assert.match(text, /10일 전까지/);
    assert.doesNotMatch(text, /7일 전까지/);
    const hit = await until(async () => {
      const r = await callFromPage(page, 'SearchKnowledge', '일정표', 5);
      return r.result?.find((h) => h.doc_id === 'rule-trip');
    });
    assert.match(hit.display_text, /10일/);
    assert.ok(locksHeld(program.child.pid, shm) > 0);
    await page.close();
  } finally {
    await tearDown(program, browser, profile);
  }
});
