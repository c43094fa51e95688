// Documents saved by the word processor itself (tests/fixtures/realdocs) and binary fixtures
// written from the published record layout: form fields and named cells are listed and filled
// through the bridge, and what the documents hold comes out in text and Markdown, read back by
// the independent reader (@ohah/hwpjs) as well as by ours.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { inflateRawSync } from 'node:zlib';
import CFB from 'cfb';
import { toJson, toMarkdown } from '@ohah/hwpjs';
import { everyObject, independentTexts } from './independent_reader.mjs';
import { callFromPage, withBridgePage } from './harness.mjs';
import { parameterSetName } from './hwp5_fixtures.mjs';

const realDir = join(dirname(fileURLToPath(import.meta.url)), '..', 'fixtures', 'realdocs');
const real = (name) => readFileSync(join(realDir, name));
const fixture = (name) => readFileSync(join(realDir, '..', 'hwp5', name));

// The records of a stream as the format lays them out: a 32-bit header of tag, level and size.
function streamRecords(bytes, stream) {
  const file = CFB.read(bytes, { type: 'buffer' });
  const flags = Buffer.from(CFB.find(file, '/FileHeader').content).readUInt32LE(36);
  let raw = Buffer.from(CFB.find(file, stream).content);
  if (flags & 1) raw = inflateRawSync(raw);
  const records = [];
  for (let at = 0; at + 4 <= raw.length;) {
    const head = raw.readUInt32LE(at);
    at += 4;
    let size = head >>> 20;
    if (size === 0xfff) {
      size = raw.readUInt32LE(at);
      at += 4;
    }
    records.push({ tag: head & 0x3ff, level: (head >> 10) & 0x3ff, data: raw.subarray(at, at + size) });
    at += size;
  }
  return records;
}
const sectionRecords = (bytes, section = 0) => streamRecords(bytes, `/BodyText/Section${section}`);

// The independent reader's paragraph texts without blanks (its Markdown leaves some cells out,
// and shows a line break inside a paragraph as none).
const independentText = (bytes) => independentTexts(bytes).join('').replace(/\s+/g, '');

test("the fixture writer's field name is the word processor's own record, byte for byte", () => {
  const data = sectionRecords(real('hwp-getting_clickhere_text.hwp')).filter((r) => r.tag === 87).map((r) => r.data.toString('hex'));
  assert.ok(data.length >= 5);
  for (const name of ['필드1', 'Table필드1', 'long']) assert.ok(data.includes(parameterSetName(name).toString('hex')), name);
});

test('fields and named cells of real forms are listed, filled and read back by both readers', () => withBridgePage(async ({ page, profile, call }) => {
  const scratch = profile.root;
  const cases = [
    { file: 'hwp-getting_clickhere_text.hwp', names: ['필드1', '필드2', 'Table필드1', '멀티라인누름틀', 'long'] },
    { file: 'hwp-inserting_image_cell.hwp', names: ['필드2', '필드3', '필드1'] },
  ];
  for (const { file, names } of cases) {
    const template = join(scratch, file);
    writeFileSync(template, real(file));
    const listed = JSON.parse((await callFromPage(page, 'ExtractHwpFields', template)).result);
    assert.deepEqual(listed, { success: true, fields: names.map((name) => ({ name, label: name })) }, file);

    const values = Object.fromEntries(names.map((name, i) => [name, `값${i} 첫 줄\n값${i} 둘째 줄`]));
    const out = join(scratch, `filled-${file}`);
    assert.deepEqual(await call('FillHwpTemplateMulti', template, values, out), { success: true }, file);
    assert.ok(readFileSync(template).equals(real(file)), 'the template is unchanged');
    const filled = readFileSync(out);
    const ours = await call('ConvertHwpToText', 'filled.hwp', filled.toString('base64'));
    assert.equal(ours.success, true, ours.error);
    const theirs = independentText(filled);
    names.forEach((name, i) => {
      assert.ok(ours.text.includes(`값${i} 첫 줄\r\n값${i} 둘째 줄`), `${file} ${name} in our text`);
      assert.ok(theirs.includes(`값${i}첫줄값${i}둘째줄`), `${file} ${name} for the independent reader`);
    });
  }
}));

// The scripts of a binary document's equations, as the independent reader finds them.
function independentScripts(bytes) {
  const scripts = [];
  everyObject(bytes, (v) => v.eqedit && scripts.push(v.eqedit.script));
  return scripts;
}

test('equations keep their scripts in text and Markdown, in both formats', () => withBridgePage(async ({ call }) => {
  const binary = fixture('equation.hwp');
  assert.deepEqual(independentScripts(binary), ['{1} over {2} + sqrt {x}', 'a `b` c']);
  const cases = [
    { name: 'hwpx-SimpleEquation.hwpx', bytes: real('hwpx-SimpleEquation.hwpx'),
      text: '{"123"} over {123 sqrt {3466}} sum _{34} ^{12}\r\n', markdown: '`{"123"} over {123 sqrt {3466}} sum _{34} ^{12}`\n' },
    { name: 'equation.hwp', bytes: binary,
      text: '1. 계산하시오: {1} over {2} + sqrt {x} 의 값\r\na `b` c\r\n', markdown: '1. 계산하시오: `{1} over {2} + sqrt {x}` 의 값\n\n``a `b` c``\n' },
  ];
  for (const c of cases) {
    const base64 = c.bytes.toString('base64');
    assert.deepEqual(await call('ConvertHwpToText', c.name, base64), { success: true, text: c.text }, c.name);
    assert.deepEqual(await call('ConvertToMarkdown', c.name, base64), { success: true, text: c.markdown }, c.name);
  }
}));

const docInfoRecords = (bytes) => streamRecords(bytes, '/DocInfo');

const roman = (n) => [[100, 'c'], [90, 'xc'], [50, 'l'], [40, 'xl'], [10, 'x'], [9, 'ix'], [5, 'v'], [4, 'iv'], [1, 'i']].reduce((out, [v, s]) => {
  for (; n >= v; n -= v) out += s;
  return out;
}, '') || String(n);

const headings = (markdown) => markdown.split('\n').filter((l) => /^#+ /.test(l) && l !== '# HWP 문서');

// The outline's numbers as the word processor shows them, which is not as the independent reader
// gives them. It takes numbering ids for indexes from 0; the word processor counts them from 1:
// this file holds three numberings and a paragraph shape of numbering 3, and the preview image
// the word processor saved in it draws the outline's marks i., ii., iii., iv., v. So the
// independent reader's outline is the next numbering (digits at its first level, counted alike),
// and its "# 5. 5" is the word processor's "# v. 5".
test("a binary document's outline paragraphs are Markdown headings with the word processor's numbers", () => withBridgePage(async ({ call }) => {
  const bytes = real('hwp-extracting_ParaHead.hwp');
  const info = docInfoRecords(bytes);
  const numberingCount = info.filter((r) => r.tag === 23).length;
  const numberIds = info.filter((r) => r.tag === 25 && (r.data.readUInt32LE(0) >>> 23 & 3) === 2).map((r) => r.data.readUInt16LE(30));
  assert.equal(numberingCount, 3);
  assert.equal(Math.max(...numberIds), numberingCount, 'numbering ids count from 1');

  const markdown = await call('ConvertToMarkdown', 'hwp-extracting_ParaHead.hwp', bytes.toString('base64'));
  assert.equal(markdown.success, true, markdown.error);
  const ours = headings(markdown.text);
  const theirs = headings(toMarkdown(bytes).markdown);
  assert.ok(theirs.length >= 100);
  assert.deepEqual(ours.slice(0, 5), ['# i. 1', '# ii. 2', '# iii. 3', '# iv. 4', '# v. 5']);
  const asShown = theirs.map((l) => l.replace(/^(#+) (\d+)\./, (_, marks, n) => `${marks} ${roman(Number(n))}.`));
  assert.deepEqual(ours, asShown);
}));

// Files before 5.0.2.5 give a numbering one start and no level starts. The fixture's record is as
// the independent reader reads it; it shows no marks from a start, so ours are held to the format.
test("a numbering's own start numbers its first level in a file from before level starts", () => withBridgePage(async ({ call }) => {
  const bytes = fixture('numbering_start.hwp');
  const json = JSON.parse(toJson(bytes));
  assert.equal(json.file_header.version, '5.0.2.4');
  assert.deepEqual(json.doc_info.numbering.map(({ levels: [first] }) => [first.format_string, first.attributes.number_type,
    first.start_number, first.level_start_number]),
  [['^1.', 'arabic', 3, null], ['(^1)', 'arabic', 0, null]]);
  assert.deepEqual(independentTexts(bytes), ['안내', '첫째', '세부', '둘째 세부', '둘째', '다른 목록']);
  assert.deepEqual(await call('ConvertHwpToText', 'numbering_start.hwp', bytes.toString('base64')),
    { success: true, text: '안내\r\n3. 첫째\r\n가. 세부\r\n나. 둘째 세부\r\n4. 둘째\r\n(1) 다른 목록\r\n' });
}));
