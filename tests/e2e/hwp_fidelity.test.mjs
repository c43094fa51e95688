// Every document the word processor saved in tests/fixtures/realdocs comes out whole: the text
// export and the Markdown hold every word of an independent reading. For binary HWP that is the
// independent reader's (@ohah/hwpjs) paragraph text; for HWPX it is every hp:t and hp:script of
// the section parts, read here with a plain XML parser. Binary fixtures written for one content
// as our HWPX twins give the same text and Markdown.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import sax from 'sax';
import { independentTexts } from './independent_reader.mjs';
import { withBridgePage } from './harness.mjs';
import { unzip } from './hwpx_document.mjs';

const realDir = join(dirname(fileURLToPath(import.meta.url)), '..', 'fixtures', 'realdocs');

const binaryWords = (bytes) => independentTexts(bytes).join(' ').split(/\s+/).filter(Boolean);

function hwpxWords(bytes) {
  const words = [];
  for (const [name, data] of unzip(bytes)) {
    if (!/^Contents\/section\d+\.xml$/.test(name)) continue;
    const parser = sax.parser(true);
    const open = [];
    let text = '';
    parser.onopentag = (node) => open.push(node.name.replace(/^.*:/, ''));
    parser.onclosetag = (name) => {
      const local = open.pop();
      if (local === 't' || local === 'script') text += ' ';
    };
    parser.ontext = (t) => {
      if (open.includes('t') || open.at(-1) === 'script') text += t;
    };
    parser.write(data.toString('utf8')).close();
    words.push(...text.split(/\s+/).filter(Boolean));
  }
  return words;
}

// Documents whose independent reading holds words we do not give, each with its reason.
const exceptions = {};

test('every shared document keeps every word of an independent reading in its text and Markdown', () => withBridgePage(async ({ call }) => {
  const files = readdirSync(realDir).filter((f) => /\.hwpx?$/.test(f)).sort();
  assert.ok(files.length >= 30);
  const missing = {};
  for (const file of files) {
    const bytes = readFileSync(join(realDir, file));
    const base64 = bytes.toString('base64');
    const text = await call('ConvertHwpToText', file, base64);
    if (file === 'hwp-distribution.hwp') {
      assert.deepEqual(text, { success: false, text: '', error: 'HWP 파일 열기 실패' });
      continue;
    }
    assert.equal(text.success, true, `${file}: ${text.error}`);
    const markdown = await call('ConvertToMarkdown', file, base64);
    assert.equal(markdown.success || markdown.error === '추출된 내부 텍스트가 없습니다', true, `${file}: ${markdown.error}`);
    const flatText = text.text.replace(/\s+/g, '');
    const flatMarkdown = (markdown.text ?? '').replace(/\s+/g, '').replace(/\\(.)/g, '$1');
    const words = file.endsWith('.hwp') ? binaryWords(bytes) : hwpxWords(bytes);
    const lost = [...new Set(words.filter((w) => !flatText.includes(w) || !flatMarkdown.includes(w.replace(/\|/g, ''))))];
    if (lost.length) missing[file] = lost.slice(0, 8);
  }
  assert.deepEqual(missing, exceptions);
}));
