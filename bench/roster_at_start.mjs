// Start to the roster listed: from the program's launch until GetLocalStudents gives the class,
// with a knowledge base of 10k, 50k and 100k chunks of 768 dimensions beside the same profile
// without one (the floor), min/median/max of `runs` starts each.
//
//   node bench/roster_at_start.mjs [runs] [sizes...]   (after building kestrowan and knowledge_bench)
import { execFileSync } from 'node:child_process';
import { mkdirSync, rmSync } from 'node:fs';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { bridgePage, callFromPage, launchBrowser, makeProfile, startProgram } from '../tests/e2e/harness.mjs';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const indexBuilder = join(repo, 'build', 'knowledge', 'bench', 'knowledge_bench');
const runs = Number(process.argv[2] ?? 3);
const sizes = process.argv.length > 3 ? process.argv.slice(3).map(Number) : [10000, 50000, 100000];
const STUDENTS = 30;

async function rosterAfterStart(browser, profile) {
  const t0 = performance.now();
  const program = await startProgram({ profile });
  try {
    const page = await bridgePage(browser, program);
    for (;;) {
      // JSON text; an empty roster (the store not yet open) is "[]" or nothing.
      const reply = await callFromPage(page, 'GetLocalStudents', 3, 2);
      if (typeof reply.result === 'string' && reply.result.length > 2 && JSON.parse(reply.result).length === STUDENTS) break;
    }
    const ms = performance.now() - t0;
    await page.close();
    return ms;
  } finally {
    await program.stop();
  }
}

function stats(values) {
  const s = [...values].sort((a, b) => a - b);
  return { min: s[0], median: s[Math.floor(s.length / 2)], max: s[s.length - 1] };
}

const browser = await launchBrowser();
const profile = makeProfile();
try {
  const first = await startProgram({ profile });
  const page = await bridgePage(browser, first);
  for (let i = 1; i <= STUDENTS; i++) {
    const student = { id: `s${i}`, number: i, name: `학생${i}`, grade: 3, class_num: 2, gender: '남', is_active: true };
    await callFromPage(page, 'InsertLocalStudent', JSON.stringify(student));
  }
  await page.close();
  await first.stop();

  const file = join(profile.APPDATA, 'kestrowan', 'knowledge_rag.db');
  const measure = async () => {
    const times = [];
    for (let r = 0; r < runs; r++) times.push(await rosterAfterStart(browser, profile));
    return stats(times);
  };
  const fmt = (s) => `${s.min.toFixed(0)}/${s.median.toFixed(0)}/${s.max.toFixed(0)} ms`;
  for (const size of sizes) {
    rmSync(file, { force: true });
    rmSync(`${file}-wal`, { force: true });
    rmSync(`${file}-shm`, { force: true });
    const floor = await measure();
    mkdirSync(dirname(file), { recursive: true });
    rmSync(file, { force: true });
    execFileSync(indexBuilder, ['--build-index', file, String(size), '768'], { stdio: 'inherit' });
    // The index just written is still going to disk: measured now, the starts would share the
    // machine with that, which no teacher's start does.
    execFileSync('sync');
    const figure = await measure();
    console.log(
      `roster listed after start, ${size} chunks (min/median/max; aim 1.2x): ${fmt(figure)}   ` +
        `floor without a knowledge base ${fmt(floor)}   ratio ${(figure.median / floor.median).toFixed(2)}`,
    );
  }
} finally {
  await browser.close();
  profile.remove();
}
