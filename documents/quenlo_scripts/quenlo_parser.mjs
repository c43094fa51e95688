#!/usr/bin/env node
// kestrowan's document parser: prints an HWP, HWPX or PDF file as Markdown (headings, paragraphs,
// lists, tables) for the knowledge base. The work is done by the program's own document engine,
// which lies beside this script, so the text is the one the program reads.
//   node quenlo_parser.mjs <file>
// Exit status 0 with the Markdown on standard output; otherwise 1 with the reason on standard error.
import { spawnSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const engine = join(dirname(fileURLToPath(import.meta.url)), process.platform === 'win32' ? 'kestrowan.exe' : 'kestrowan');
const args = process.argv.slice(2);
if (args.length !== 1) {
  process.stderr.write('사용법: node quenlo_parser.mjs <문서>\n');
  process.exit(2);
}
const run = spawnSync(engine, ['--document-engine', 'markdown', args[0]], { stdio: 'inherit' });
if (run.error) {
  process.stderr.write('프로그램 폴더의 문서 엔진을 실행할 수 없습니다.\n');
  process.exit(1);
}
// An engine ended at its CPU limit (or killed there) stopped for the document, as at its data limit.
process.exit(run.status ?? (run.signal === 'SIGXCPU' || run.signal === 'SIGKILL' ? 75 : 1));
