#!/usr/bin/env node
// kestrowan's HWPX template filler: lists a template's fields and fills a copy of it. The work is
// done by the program's own document engine, which lies beside this script, so a template fills
// here exactly as it does in the program.
//   node quenlo_filler.mjs extract <template>
//   node quenlo_filler.mjs fill <template> <target> <values.json>
import { spawnSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const engine = join(dirname(fileURLToPath(import.meta.url)), process.platform === 'win32' ? 'kestrowan.exe' : 'kestrowan');
const arity = { extract: 1, fill: 3 };
const [command, ...rest] = process.argv.slice(2);
if (!Object.hasOwn(arity, command) || rest.length !== arity[command]) {
  process.stderr.write('사용법: node quenlo_filler.mjs extract <서식> | fill <서식> <저장 경로> <값 JSON>\n');
  process.exit(2);
}
const run = spawnSync(engine, ['--document-engine', command, ...rest], { stdio: 'inherit' });
if (run.error) {
  process.stderr.write('프로그램 폴더의 문서 엔진을 실행할 수 없습니다.\n');
  process.exit(1);
}
// An engine ended at its CPU limit (or killed there) stopped for the document, as at its data limit.
process.exit(run.status ?? (run.signal === 'SIGXCPU' || run.signal === 'SIGKILL' ? 75 : 1));
