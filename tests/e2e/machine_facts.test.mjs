// The machine facts through the bridge on this very machine: its host name, the processors this
// process may use, the memory /proc/meminfo reports, and the grade the table gives for the scores.
// Renaming is only tried with names the checks refuse: the machine is never renamed.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { hostname } from 'node:os';
import { bridgePage, callFromPage, launchBrowser, startProgram, tearDown } from './harness.mjs';

let program;
let browser;
let page;

before(async () => {
  program = await startProgram();
  browser = await launchBrowser();
  page = await bridgePage(browser, program);
});

after(() => tearDown(browser, program, program?.profile));

const firstAtLeast = (value, rows, lowest) => (rows.find(([bound]) => value >= bound) ?? [0, lowest])[1];

test('GetAIBenchmark reports this machine and grades it by the table', async () => {
  const { result: b } = await callFromPage(page, 'GetAIBenchmark');
  assert.deepEqual(Object.keys(b), [
    'hostname', 'ip_address', 'cpu_name', 'cpu_cores', 'cpu_threads', 'ram_total_gb', 'ram_free_gb', 'gpu_name',
    'gpu_memory_mb', 'disk_free_gb', 'mac_address', 'cpu_score', 'ram_score', 'gpu_score', 'disk_score', 'grade',
    'grade_label', 'grade_desc', 'recomm_model', 'printers', 'monitors',
  ]);
  assert.equal(b.hostname, hostname());
  assert.equal(b.cpu_threads, Number(execFileSync('nproc', { encoding: 'utf8' }).trim()));
  assert.equal(b.cpu_cores, Math.max(1, Math.floor(b.cpu_threads / 2)));
  const memTotalKib = Number(/^MemTotal:\s+(\d+) kB$/m.exec(readFileSync('/proc/meminfo', 'utf8'))[1]);
  assert.equal(b.ram_total_gb, memTotalKib / 1048576);
  assert.ok(b.ram_free_gb > 0 && b.ram_free_gb <= b.ram_total_gb);
  assert.ok(b.disk_free_gb > 0);

  assert.equal(b.cpu_score, firstAtLeast(b.cpu_threads, [[16, 100], [12, 85], [8, 70], [6, 50], [4, 30]], 10));
  assert.equal(b.ram_score, firstAtLeast(b.ram_total_gb, [[32, 100], [24, 85], [16, 70], [12, 50], [8, 30]], 10));
  assert.equal(b.gpu_score, b.gpu_memory_mb > 0 ? firstAtLeast(b.gpu_memory_mb, [[8000, 100], [6000, 85], [4000, 70], [2000, 50]], 30) : 0);
  assert.equal(b.disk_score, firstAtLeast(b.disk_free_gb, [[50, 100], [30, 80], [15, 60], [5, 30]], 10));
  const total = 0.35 * b.ram_score + 0.3 * b.gpu_score + 0.25 * b.cpu_score + 0.1 * b.disk_score;
  const grades = [
    [85, 1, '최상', 'qwen2.5:14b'],
    [70, 2, '우수', 'qwen2.5:7b'],
    [55, 3, '양호', 'qwen2.5:1.5b'],
    [40, 4, '보통', 'qwen2.5:1.5b'],
    [25, 5, '부족', 'qwen2.5:0.5b'],
  ];
  const [, grade, label, model] = grades.find(([bound]) => total + 1e-9 >= bound) ?? [0, 6, '부적합', ''];
  assert.deepEqual([b.grade, b.grade_label, b.recomm_model], [grade, label, model]);
  if (b.gpu_memory_mb === 0) assert.equal(b.gpu_name, '알 수 없음');
  for (const list of [b.printers, b.monitors]) assert.ok(list === null || (Array.isArray(list) && list.length > 0));
});

test('GetSystemInfo names the running platform', async () => {
  const { result } = await callFromPage(page, 'GetSystemInfo');
  assert.equal(result.os, 'linux');
  assert.equal(result.arch, { x64: 'amd64', arm64: 'arm64' }[process.arch] ?? result.arch);
  assert.match(result.toolchain_version, /^gcc /);
  assert.equal(result.num_cpu, Number(execFileSync('nproc', { encoding: 'utf8' }).trim()));
});

test('RenameComputer refuses blank and long names before anything runs', async () => {
  for (const [name, error] of [
    ['   ', '새 컴퓨터 이름을 입력해주세요'],
    ['ABCDEFGHIJKLMNOP', '컴퓨터 이름은 최대 15자 이하여야 합니다'],
    ['가나다라마바', '컴퓨터 이름은 최대 15자 이하여야 합니다'],
  ]) {
    assert.deepEqual(await callFromPage(page, 'RenameComputer', name), { error });
  }
  assert.equal((await callFromPage(page, 'GetAIBenchmark')).result.hostname, hostname());
});
