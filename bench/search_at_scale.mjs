// Searches through the bridge at school scale: a question of 3,000 words (a template name with
// every filled value; aim under 1000 ms) beside its floor, the one full-text query it settles on
// run alone on the same file, and a one-word search from another page sent while it runs beside
// the same search on an idle program (aim 1.5x). Median of `runs`, with the program started on a
// knowledge base of `chunks` chunks of 768 dimensions and a model server answering at once.
//
//   node bench/search_at_scale.mjs [runs=3] [chunks=100000]   (after building kestrowan and knowledge_bench)
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { bridgePage, callFromPage, launchBrowser, makeProfile, startProgram } from '../tests/e2e/harness.mjs';
import { startFakeModelServer } from '../tests/e2e/fake_model_server.mjs';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const knowledgeBench = join(repo, 'build', 'knowledge', 'bench', 'knowledge_bench');
const runs = Number(process.argv[2] ?? 3);
const chunks = Number(process.argv[3] ?? 100000);
const SHORT = '학교폭력전담기구';

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const spread = (values) => {
  const s = [...values].sort((a, b) => a - b);
  return `${s[0].toFixed(1)}/${median(s).toFixed(1)}/${s[s.length - 1].toFixed(1)} ms`;
};

async function timedSearch(page, question) {
  const t0 = performance.now();
  const reply = await callFromPage(page, 'SearchKnowledge', question, 5);
  const ms = performance.now() - t0;
  if (!Array.isArray(reply.result)) throw new Error(`SearchKnowledge: ${JSON.stringify(reply).slice(0, 200)}`);
  return ms;
}

const profile = makeProfile();
const models = await startFakeModelServer({ host: '127.0.0.62', models: ['nomic-embed-text'], dimension: 768 });
const browser = await launchBrowser();
let program;
try {
  const file = join(profile.APPDATA, 'kestrowan', 'knowledge_rag.db');
  mkdirSync(dirname(file), { recursive: true });
  execFileSync(knowledgeBench, ['--build-index', file, String(chunks), '768'], { stdio: 'inherit' });
  const question = String(execFileSync(knowledgeBench, ['--long-question']));

  program = await startProgram({ profile, env: { OLLAMA_HOST: models.url } });
  const asking = await bridgePage(browser, program);
  const other = await bridgePage(browser, program);
  // The first search waits for the load at start; the short one's vector is then cached, as a
  // repeated search finds it.
  await timedSearch(other, SHORT);

  const idle = [];
  for (let i = 0; i < Math.max(9, runs); i++) idle.push(await timedSearch(other, SHORT));
  const long = [];
  const beside = [];
  for (let r = 0; r < runs; r++) {
    long.push(await timedSearch(asking, question));
    const running = timedSearch(asking, question);
    await new Promise((res) => setTimeout(res, 20));
    beside.push(await timedSearch(other, SHORT));
    await running;
  }
  await asking.close();
  await other.close();
  await program.stop();
  program = null;
  const floor = Number(String(execFileSync(knowledgeBench, ['--bounded-query', file, String(Math.max(3, runs))])));

  console.log(`searches through the bridge, ${chunks} chunks of 768 dimensions (min/median/max of ${runs}):`);
  console.log(
    `  a question of 3,000 words (aim under 1000 ms)   ${spread(long)}   floor (its one full-text query alone) ` +
      `${floor.toFixed(1)} ms   ratio ${(median(long) / floor).toFixed(2)}`,
  );
  console.log(
    `  "${SHORT}" while it runs (aim 1.5x idle)   ${spread(beside)}   floor (the same search idle) ` +
      `${spread(idle)}   ratio ${(median(beside) / median(idle)).toFixed(2)}`,
  );
} finally {
  if (program) await program.stop();
  await browser.close();
  await models.close();
  profile.remove();
}
