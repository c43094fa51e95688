// Roster writes made while the school server is down wait in the queue; the 15-second loop
// sends them in order once the server answers, and a server that answers 503 keeps them queued.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { bridgePage, callFromPage, launchBrowser, makeProfile, startProgram, tearDown, until } from './harness.mjs';
import { startFakeSchoolServer } from './fake_school_server.mjs';

const host = '127.0.0.10';

test('queued roster writes wait while the server is down and are replayed in order', async () => {
  const profile = makeProfile();
  const browser = await launchBrowser();
  const program = await startProgram({ profile });
  const page = await bridgePage(browser, program);
  let school;
  try {
    assert.deepEqual(await callFromPage(page, 'SetAppMode', 'school'), { result: null });
    assert.deepEqual(await callFromPage(page, 'SetAPIBase', `http://${host}:5200`), { result: null });
    for (const [number, name] of [[1, '가나다'], [2, '라마바'], [3, '사아자']]) {
      const student = JSON.stringify({ id: `local_e2e_${number}`, number, grade: 3, class_num: 2, name, gender: '', parent_phone: '010-1111-2222' });
      assert.deepEqual(await callFromPage(page, 'InsertLocalStudent', student), { result: null });
    }
    const queueLength = async () => (await callFromPage(page, 'GetQueueLength')).result;
    assert.equal(await queueLength(), 3);

    // The server comes up answering 503 to every write: everything stays queued.
    let failing = true;
    school = await startFakeSchoolServer({ host, writes: () => (failing ? [503, { error: 'busy' }] : [201, { ok: true }]) });
    const writes = () => school.requests.filter((r) => r.method === 'POST' && r.path.startsWith('/api/core/users'));
    // A round that met a 503 has ended by the time the next one starts: the second attempt is
    // the first write again, and nothing was taken off the queue.
    await until(async () => writes().length >= 2, 'a second replay round', 60000);
    assert.deepEqual(writes().slice(0, 2).map((r) => JSON.parse(r.body).name), ['가나다', '가나다']);
    assert.equal(await queueLength(), 3);

    failing = false;
    school.requests.length = 0;
    await until(async () => (await queueLength()) === 0, 'the queue to empty', 40000);
    const names = writes().map((r) => JSON.parse(r.body).name);
    assert.deepEqual(names, ['가나다', '라마바', '사아자']);
    assert.ok(writes().every((r) => !r.body.includes('undefined')));
    assert.doesNotMatch(program.output(), /010-1111-2222/, 'no request body on the console');
  } finally {
    await tearDown(page, browser, program, school, profile);
  }
});
