// The harness itself: a test file that ends without stopping its program (a failed test) leaves no
// program behind, and the program's temporary files go to its profile, not the machine's folder.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, readFileSync, rmSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { makeProfile, startProgram, tearDown } from './harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));

// A test file in miniature: starts the program, reports it, and fails without a stop().
const abandoned = `
import { readFileSync } from 'node:fs';
import { startProgram } from ${JSON.stringify(join(here, 'harness.mjs'))};
const program = await startProgram();
const environ = readFileSync('/proc/' + program.child.pid + '/environ', 'utf8');
console.log(JSON.stringify({ pid: program.child.pid, tmp: program.profile.TMPDIR, root: program.profile.root, environ }));
throw new Error('a test failed before its teardown');
`;

function alive(pid) {
  try {
    process.kill(pid, 0);
    return readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1]?.[0] !== 'Z';
  } catch {
    return false;
  }
}

test('a file that fails before stopping its program still ends it, with TMPDIR inside the profile', async () => {
  const child = spawn(process.execPath, ['--input-type=module', '-e', abandoned], { stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  child.stdout.on('data', (c) => (out += c));
  child.stderr.on('data', () => {});
  const code = await new Promise((res) => child.on('exit', res));
  assert.notEqual(code, 0, 'the miniature test file failed');
  const report = JSON.parse(out.trim().split('\n').pop());
  assert.ok(report.tmp.startsWith(report.root), 'the temporary folder is inside the profile');
  assert.ok(report.environ.split('\0').includes(`TMPDIR=${report.tmp}`), 'the program was given that folder');
  const end = Date.now() + 10_000;
  while (alive(report.pid) && Date.now() < end) await new Promise((r) => setTimeout(r, 100));
  assert.equal(alive(report.pid), false, `program ${report.pid} is gone`);
  const exists = existsSync(report.root);
  rmSync(report.root, { recursive: true, force: true });
  assert.equal(exists, false, 'the profile the harness made went with the failed file');
});

test('stop() removes a profile the harness made and keeps one the caller passed', async () => {
  const made = await startProgram();
  await made.stop();
  assert.equal(existsSync(made.profile.root), false, 'its own profile is gone');

  const profile = makeProfile();
  try {
    const passed = await startProgram({ profile });
    await passed.stop();
    assert.ok(existsSync(profile.APPDATA), "the caller's profile is still there for the caller to read");
  } finally {
    profile.remove();
  }
});

test('tearDown ends every part in order even after one fails, and then throws the first failure', async () => {
  const ended = [];
  const part = (name, how) => ({ [how]: async () => void ended.push(name) });
  const broken = (name) => ({ close: async () => { ended.push(name); throw new Error(`${name} failed`); } });
  const profile = makeProfile();
  await assert.rejects(
    tearDown(part('program', 'stop'), undefined, broken('browser'), null, broken('school'), () => ended.push('scratch'), profile),
    /^Error: browser failed$/,
  );
  assert.deepEqual(ended, ['program', 'browser', 'school', 'scratch']);
  assert.equal(existsSync(profile.root), false, 'the profile went too');
  await assert.rejects(tearDown({ name: 'nothing to end' }), /tearDown: nothing to end in name/);
});
