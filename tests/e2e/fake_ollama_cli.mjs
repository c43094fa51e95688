// The fake `ollama` command behind the shell wrapper the local-AI test puts on PATH:
// `serve` runs the fake model server on OLLAMA_HOST with its list in FAKE_OLLAMA_MODELS;
// `pull [--] NAME` adds NAME to that list, or fails as the real command does for an unknown name.
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { startFakeModelServer } from './fake_model_server.mjs';

const [command, ...rest] = process.argv.slice(2);
const name = rest[0] === '--' ? rest[1] : rest[0];
const file = process.env.FAKE_OLLAMA_MODELS;
const list = () => (existsSync(file) ? JSON.parse(readFileSync(file, 'utf8')) : []);

if (command === 'serve') {
  const [host, port] = (process.env.OLLAMA_HOST ?? '').split(':');
  await startFakeModelServer({ host, port: Number(port), modelsFile: file });
} else if (command === 'pull') {
  if (!name || name.startsWith('missing')) {
    process.stdout.write('pulling manifest\nError: pull model manifest: file does not exist\n');
    process.exit(1);
  }
  process.stdout.write(`pulling manifest\nsuccess\n`);
  writeFileSync(file, JSON.stringify([...list().filter((n) => n !== name), name]));
} else {
  process.stderr.write(`unknown command ${command}\n`);
  process.exit(2);
}
