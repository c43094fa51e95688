import { test } from 'node:test';
import assert from 'node:assert/strict';
import { bridgePage, launchBrowser, makeProfile, startProgram, tearDown } from './harness.mjs';
import { startFakeSchoolServer } from './fake_school_server.mjs';

// Calls operations through the page, in order, and returns their replies.
async function calls(program, browser, list) {
  const page = await bridgePage(browser, program);
  const out = await page.evaluate(async (steps) => {
    const replies = [];
    for (const [op, args] of steps) {
      replies.push(await (await fetch(`/bridge/call/${op}`, { method: 'POST', body: JSON.stringify(args) })).json());
    }
    return replies;
  }, list);
  await page.close();
  return out;
}

test('an online sign-in is cached and the next start signs in offline; a wrong password changes nothing', async () => {
  const profile = makeProfile();
  const browser = await launchBrowser();
  const school = await startFakeSchoolServer({
    host: '127.0.0.9',
    accounts: { '01012345678': { password: 'pw-1234', token: 'tok-online' } },
  });
  let program;
  try {
    program = await startProgram({ profile });
    const [mode, base, online] = await calls(program, browser, [
      ['SetAppMode', ['school']],
      ['SetAPIBase', [school.base + '/']],
      ['Login', ['01012345678', 'pw-1234']],
    ]);
    assert.deepEqual(mode, { result: null });
    assert.deepEqual(base, { result: null });
    assert.equal(online.result.success, true);
    assert.notEqual(online.result.is_offline, true);
    await program.stop();
    await school.close();

    program = await startProgram({ profile });
    const [, offline, token, wrong, tokenAfter] = await calls(program, browser, [
      ['SetAPIBase', [school.base]],
      ['Login', ['01012345678', 'pw-1234']],
      ['GetToken', []],
      ['Login', ['01012345678', 'wrong']],
      ['GetToken', []],
    ]);
    assert.equal(offline.result.success, true);
    assert.equal(offline.result.is_offline, true);
    assert.equal(token.result, 'tok-online');
    assert.equal(wrong.result.success, false);
    assert.equal(tokenAfter.result, 'tok-online', 'a failed offline sign-in leaves the earlier one intact');
    assert.doesNotMatch(program.output(), /pw-1234|tok-online/, 'no password or token on the console');
    await program.stop();
  } finally {
    // The school server was closed by the test, unless it failed first.
    await tearDown(program, browser, () => school.close().catch(() => {}), profile);
  }
});
