// The local-AI cards of the settings page against a fake `ollama` on PATH whose `serve` runs the
// fake model server and whose `pull` adds to its list: the machine's real grade, starting the
// server, listing and deleting a model, stopping it, and the automatic set-up that starts it again
// and installs the default model.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { callFromPage, freePort } from './harness.mjs';
import { loopbackPage, signedInPage, startSchoolScene } from './fake_school_server.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const kModelHost = '127.0.0.124';
const kTeacher = { host: '127.0.0.125', id: 'kim@school.test', password: 'pw-secret-1' };
const shots = process.env.KESTROWAN_SCREENSHOTS;

let scene;
let bin;
let modelsFile;
let modelUrl;
let root;

async function shot(page, name) {
  if (shots) await page.screenshot({ path: `${shots}/${name}.png`, fullPage: true });
}

const serverAnswers = async () => {
  try {
    return (await fetch(`${modelUrl}/api/tags`)).ok;
  } catch {
    return false;
  }
};

before(async () => {
  const port = await freePort(kModelHost);
  modelUrl = `http://${kModelHost}:${port}`;
  root = mkdtempSync(join(tmpdir(), 'kestrowan-ollama-'));
  bin = join(root, 'bin');
  mkdirSync(bin, { recursive: true });
  modelsFile = join(root, 'models.json');
  writeFileSync(modelsFile, JSON.stringify(['llama3.2:3b']));
  // The wrapper does not exec node, so the running server keeps the command name `ollama`.
  writeFileSync(join(bin, 'ollama'), `#!/bin/sh\n"${process.execPath}" "${join(here, 'fake_ollama_cli.mjs')}" "$@"\n`);
  chmodSync(join(bin, 'ollama'), 0o755);
  scene = await startSchoolScene(kTeacher, {
    env: { PATH: `${bin}:${process.env.PATH}`, OLLAMA_HOST: `${kModelHost}:${port}`, FAKE_OLLAMA_MODELS: modelsFile },
  });
});

after(async () => {
  // A server the test left running is ended through the program, the way the card ends it.
  if (scene && (await serverAnswers())) {
    const { page } = await loopbackPage(scene.browser);
    await page.goto(scene.program.launchUrl, { waitUntil: 'commit' });
    await callFromPage(page, 'StopOllama');
  }
  await scene?.close();
  if (root) rmSync(root, { recursive: true, force: true });
});

test('settings: real grade, start, list and delete a model, stop, automatic set-up', async () => {
  const { page } = await signedInPage(scene.browser, scene.program, kTeacher);
  const { result: bench } = await callFromPage(page, 'GetAIBenchmark');

  await page.getByRole('button', { name: '설정' }).click();
  const readiness = page.locator('section', { has: page.getByRole('heading', { name: 'AI 성능 진단' }) });
  await readiness.getByText(`AI 적합도: ${bench.grade_label} (${bench.grade}등급)`).waitFor();
  assert.equal(await readiness.getByRole('meter', { name: 'CPU' }).getAttribute('aria-valuenow'), String(bench.cpu_score));
  await readiness.getByText(`${bench.cpu_name} (${bench.cpu_threads}스레드)`).waitFor();
  await readiness.scrollIntoViewIfNeeded();
  await shot(page, 'ai-readiness');

  const card = page.locator('section', { has: page.getByRole('heading', { name: '로컬 AI 관리' }) });
  await card.getByText('중지됨').waitFor();
  await card.scrollIntoViewIfNeeded();
  await shot(page, 'local-ai-stopped');
  assert.equal(await serverAnswers(), false);

  // Start: the fake `ollama serve` comes up and its one model is listed.
  await card.getByRole('button', { name: 'Ollama 시작' }).click();
  await page.getByText('Ollama가 시작되었습니다!').waitFor({ timeout: 20000 });
  await card.getByText('llama3.2:3b').waitFor();
  await card.getByText('940 MB').waitFor();
  assert.equal(await serverAnswers(), true);
  await shot(page, 'local-ai-running');

  // Delete it: the server's list and the card empty.
  await card.getByRole('button', { name: '모델 삭제' }).click();
  await page.getByText('llama3.2:3b 모델이 삭제되었습니다.').waitFor();
  await card.getByText('설치된 모델이 없습니다. 추천 모델 탭에서 모델을 설치해주세요.').waitFor();
  assert.deepEqual(JSON.parse(readFileSync(modelsFile, 'utf8')), []);

  await card.getByRole('tab', { name: '추천 모델 (Korean LLM)' }).click();
  assert.equal(await card.getByRole('button', { name: '설치', exact: true }).count(), 4);
  await shot(page, 'local-ai-recommended');

  // Stop: the server process (found by its name) ends.
  await card.getByRole('button', { name: 'Ollama 중지' }).click();
  await page.getByText('Ollama가 중지되었습니다.').waitFor({ timeout: 10000 });
  assert.equal(await serverAnswers(), false);
  assert.equal(await card.getByRole('tablist').count(), 0);

  // Automatic set-up from installed-but-stopped: start, then the default model through `ollama pull`.
  await card.getByRole('button', { name: /자동 설정/ }).click();
  await page.getByText('2단계: Ollama 시작 중...').waitFor();
  await page.getByText('qwen2.5:1.5b 모델이 설치되었습니다!').waitFor({ timeout: 30000 });
  await card.getByText('로컬 AI 준비 완료').waitFor();
  await card.getByText('1개 설치됨').waitFor();
  assert.deepEqual(JSON.parse(readFileSync(modelsFile, 'utf8')), ['qwen2.5:1.5b']);
  assert.equal(await card.getByRole('button', { name: /자동 설정/ }).count(), 0);
  await shot(page, 'local-ai-ready');

  // Keyword pick through the started server (the fake answers an empty text: the query comes back).
  assert.deepEqual(await callFromPage(page, 'ExtractKeywordsLocalAI', '수학 평가'), { result: '수학 평가' });
});
