// Binary HWP 5.x documents made for the tests, written from the published record layout with
// the npm compound-file writer (cfb) and Node's zlib, so that none of our own C++ goes into
// them; the tests read each with an independent reader (@ohah/hwpjs) as well as with ours. Run as a script it writes the committed fixtures:
//
//   node tests/e2e/hwp5_fixtures.mjs tests/fixtures/hwp5
import CFB from 'cfb';
import { deflateRawSync } from 'node:zlib';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const TAG = {
  DOCUMENT_PROPERTIES: 16, ID_MAPPINGS: 17, FACE_NAME: 19, BORDER_FILL: 20, CHAR_SHAPE: 21, PARA_SHAPE: 25,
  PARA_HEADER: 66, PARA_TEXT: 67, PARA_CHAR_SHAPE: 68, PARA_LINE_SEG: 69, CTRL_HEADER: 71, LIST_HEADER: 72,
  PAGE_DEF: 73, TABLE: 77, CTRL_DATA: 87, EQEDIT: 88, NUMBERING: 23, BULLET: 24, SHAPE_COMPONENT: 76,
  SHAPE_COMPONENT_PICTURE: 85,
};

// A 4-character control id as the format stores it: the first character in the highest byte.
const ctrlId = (s) => ((s.charCodeAt(0) << 24) | (s.charCodeAt(1) << 16) | (s.charCodeAt(2) << 8) | s.charCodeAt(3)) >>> 0;

function record(tag, level, data) {
  const size = data.length;
  const big = size >= 0xfff;
  const head = Buffer.alloc(big ? 8 : 4);
  head.writeUInt32LE(((big ? 0xfff : size) << 20 | (level << 10) | tag) >>> 0, 0);
  if (big) head.writeUInt32LE(size, 4);
  return Buffer.concat([head, data]);
}

class Bytes {
  constructor() { this.parts = []; }
  u8(v) { const b = Buffer.alloc(1); b.writeUInt8(v); this.parts.push(b); return this; }
  u16(v) { const b = Buffer.alloc(2); b.writeUInt16LE(v); this.parts.push(b); return this; }
  i16(v) { const b = Buffer.alloc(2); b.writeInt16LE(v); this.parts.push(b); return this; }
  u32(v) { const b = Buffer.alloc(4); b.writeUInt32LE(v >>> 0); this.parts.push(b); return this; }
  i32(v) { const b = Buffer.alloc(4); b.writeInt32LE(v); this.parts.push(b); return this; }
  zeros(n) { this.parts.push(Buffer.alloc(n)); return this; }
  wstr(s) { this.parts.push(Buffer.from(s, 'utf16le')); return this; }
  buf() { return Buffer.concat(this.parts); }
}

// Text units: a string is plain characters; {ext, id} an extended control (8 units);
// {inline, id} an inline control (8 units); {char} a one-unit control such as a line break.
function encodeText(units) {
  const b = new Bytes();
  let count = 0;
  for (const u of units) {
    if (typeof u === 'string') {
      b.wstr(u);
      count += u.length;
    } else if (u.char !== undefined) {
      b.u16(u.char);
      count += 1;
    } else {
      const code = u.ext ?? u.inline;
      b.u16(code).u32(u.id ?? 0).zeros(8).u16(code);
      count += 8;
    }
  }
  b.u16(13);
  return { bytes: b.buf(), count: count + 1 };
}

// DocInfo: one face per language, one border fill, the given character sizes (1/100 pt, bold
// flags), numberings (per level a number shape code, a format and a start; the numbering's own
// start), bullets (a character) and paragraph shapes (alignment code, line spacing percent, head
// kind 1 outline, 2 number, 3 bullet with its level and numbering or bullet id). Versions before
// 5.0.2.5 have no level starts, no third paragraph property and line spacing, and versions before
// 5.0.3.0 no strike-out colour; the counts of change tracking come with 5.0.3.2.
function docInfo({ sections, charShapes, paraShapes, numberings = [], bullets = [], version }) {
  const levelStarts = version >= 0x05000205;
  const tenLevels = version >= 0x05010000;
  const recs = [];
  recs.push(record(TAG.DOCUMENT_PROPERTIES, 0, new Bytes().u16(sections).u16(1).u16(1).u16(1).u16(1).u16(1).u16(1).u32(0).u32(0).u32(0).buf()));
  const ids = new Bytes();
  const counts = [0, 1, 1, 1, 1, 1, 1, 1, 1, charShapes.length, 1, numberings.length, bullets.length, paraShapes.length, 0, 0, 0, 0]
    .slice(0, version >= 0x05000300 ? 18 : 16);
  for (const c of counts) ids.i32(c);
  recs.push(record(TAG.ID_MAPPINGS, 0, ids.buf()));
  for (let i = 0; i < 7; ++i) {
    const name = '함초롬바탕';
    recs.push(record(TAG.FACE_NAME, 1, new Bytes().u8(0).u16(name.length).wstr(name).buf()));
  }
  const border = new Bytes().u16(0);
  for (let i = 0; i < 4; ++i) border.u8(1).u8(0).u32(0);
  border.u8(0).u8(0).u32(0).u32(0);
  recs.push(record(TAG.BORDER_FILL, 1, border.buf()));
  for (const cs of charShapes) {
    const b = new Bytes();
    for (let i = 0; i < 7; ++i) b.u16(0);
    for (let i = 0; i < 7; ++i) b.u8(100);
    for (let i = 0; i < 7; ++i) b.u8(0);
    for (let i = 0; i < 7; ++i) b.u8(100);
    for (let i = 0; i < 7; ++i) b.u8(0);
    b.i32(cs.size).u32(cs.bold ? 2 : 0).u8(10).u8(10).u32(0).u32(0).u32(0xffffffff).u32(0x00b2b2b2).u16(1);
    if (version >= 0x05000300) b.u32(0);
    recs.push(record(TAG.CHAR_SHAPE, 1, b.buf()));
  }
  for (const numbering of numberings) {
    const levels = numbering.levels ?? numbering;
    const b = new Bytes();
    for (let i = 0; i < 7; ++i) {
      const { shape = 0, format = '' } = levels[i] ?? {};
      b.u32((shape << 5 | 0x0c) >>> 0).u16(0).u16(50).u32(0xffffffff).u16(format.length).wstr(format);
    }
    b.u16(numbering.start ?? 1);
    if (levelStarts) for (let i = 0; i < 7; ++i) b.u32(levels[i]?.start ?? 1);
    if (tenLevels) {
      for (let i = 7; i < 10; ++i) {
        const { shape = 0, format = '' } = levels[i] ?? {};
        b.u32((shape << 5 | 0x0c) >>> 0).u16(0).u16(50).u32(0xffffffff).u16(format.length).wstr(format);
      }
      for (let i = 7; i < 10; ++i) b.u32(levels[i]?.start ?? 1);
    }
    recs.push(record(TAG.NUMBERING, 1, b.buf()));
  }
  for (const char of bullets) recs.push(record(TAG.BULLET, 1, new Bytes().u32(0x0c).u16(0).u16(50).u32(0xffffffff).wstr(char).buf()));
  for (const ps of paraShapes) {
    const head = ps.head ?? { type: 0, level: 0, id: 0 };
    // Three bits hold levels up to 7; a ten-level file keeps the whole level at the end.
    const props1 = ((ps.align & 7) << 2 | head.type << 23 | Math.min(head.level, 6) << 25) >>> 0;
    const b = new Bytes().u32(props1).i32(0).i32(0).i32(0).i32(0).i32(0).i32(ps.lineSpacing ?? 160)
      .u16(0).u16(head.id).u16(1).i16(0).i16(0).i16(0).i16(0).u32(0);
    if (levelStarts) b.u32(0).u32(ps.lineSpacing ?? 160);
    if (tenLevels) b.u32(head.level);
    recs.push(record(TAG.PARA_SHAPE, 1, b.buf()));
  }
  return Buffer.concat(recs);
}

// One paragraph at `level`: its text units, paragraph shape, the character shapes by position,
// the control records that its extended controls own (in order), and a page break flag.
function paragraphRecords(level, { units, paraShape = 0, charRuns = [[0, 0]], controls = [], pageBreak = false, last = false }) {
  const text = encodeText(units);
  const header = new Bytes().u32((text.count | (last ? 0x80000000 : 0)) >>> 0).u32(0).u16(paraShape).u8(0)
    .u8(pageBreak ? 4 : 0).u16(charRuns.length).u16(0).u16(1).u32(0).u16(0);
  const recs = [record(TAG.PARA_HEADER, level, header.buf())];
  recs.push(record(TAG.PARA_TEXT, level + 1, text.bytes));
  const shapes = new Bytes();
  for (const [pos, id] of charRuns) shapes.u32(pos).u32(id);
  recs.push(record(TAG.PARA_CHAR_SHAPE, level + 1, shapes.buf()));
  recs.push(record(TAG.PARA_LINE_SEG, level + 1, new Bytes().u32(0).i32(0).i32(1000).i32(1000).i32(850).i32(600).i32(0).i32(42520).u32(0x60000).buf()));
  for (const c of controls) recs.push(...c(level + 1));
  return recs;
}

// The section definition that the first paragraph of a section carries.
function sectionDefinition(page) {
  return (level) => {
    const head = new Bytes().u32(ctrlId('secd')).u32(0).u16(1134).u16(0).u16(0).u32(8000).u16(page.outline ?? 0).u16(0).u16(0).u16(0).u16(0).u32(0).u32(0).u32(0).buf();
    const def = new Bytes().u32(page.width).u32(page.height).u32(page.left).u32(page.right).u32(page.top)
      .u32(page.bottom).u32(page.header).u32(page.footer).u32(0).u32(page.landscape ? 1 : 0).buf();
    return [record(TAG.CTRL_HEADER, level, head), record(TAG.PAGE_DEF, level + 1, def)];
  };
}

// A table control: rows of cells {text, col, row, colSpan, rowSpan, nested}, widths in HWPUNIT;
// `nested` is a table control the cell holds after its text.
function tableControl(cells, rows, cols, colWidth = 14000, caption = undefined) {
  return (level) => {
    const common = new Bytes().u32(ctrlId('tbl ')).u32(0x082a2311).u32(0).u32(0).u32(colWidth * cols).u32(2000 * rows)
      .i32(0).i16(140).i16(140).i16(140).i16(140).u32(0).i32(0).u16(0).buf();
    const perRow = Array(rows).fill(0);
    for (const c of cells) perRow[c.row] += 1;
    const table = new Bytes().u32(0x04000006).u16(rows).u16(cols).u16(0).u16(510).u16(510).u16(141).u16(141);
    for (const n of perRow) table.u16(n);
    table.u16(1).u16(0);
    const recs = [record(TAG.CTRL_HEADER, level, common)];
    if (caption) {
      // The caption's list: its properties (the side in the low bits), width, gap and widest text.
      const side = { LEFT: 0, RIGHT: 1, TOP: 2, BOTTOM: 3 }[caption.side];
      const list = new Bytes().i16(1).u16(0).u32(0).u32(side).u32(8504).u16(850).u32(colWidth * cols).buf();
      recs.push(record(TAG.LIST_HEADER, level + 1, list));
      recs.push(...paragraphRecords(level + 1, { units: caption.units, controls: caption.controls, last: true }));
    }
    recs.push(record(TAG.TABLE, level + 1, table.buf()));
    for (const c of cells) {
      const colSpan = c.colSpan ?? 1, rowSpan = c.rowSpan ?? 1;
      const paragraphs = c.paragraphs ?? [{ units: [c.text] }];
      const list = new Bytes().i16(paragraphs.length + (c.nested ? 1 : 0)).u16(0).u32(0x20).u16(c.col).u16(c.row).u16(colSpan).u16(rowSpan)
        .u32(colWidth * colSpan).u32(2000 * rowSpan).u16(510).u16(510).u16(141).u16(141).u16(1).u32(colWidth * colSpan);
      // A named cell (a form's field): a mark, then the name as a parameter set, as the word
      // processor writes it.
      if (c.name) list.u8(0xff).parts.push(parameterSetName(c.name));
      list.zeros(c.name ? 4 : 0);
      recs.push(record(TAG.LIST_HEADER, level + 1, list.buf()));
      paragraphs.forEach((p, i) => recs.push(...paragraphRecords(level + 1, { ...p, last: !c.nested && i === paragraphs.length - 1 })));
      // A table inside the cell: a second paragraph that holds it.
      if (c.nested) recs.push(...paragraphRecords(level + 1, { units: [{ ext: 11, id: ctrlId('tbl ') }], controls: [c.nested], last: true }));
    }
    return recs;
  };
}

// An equation: an object control whose equation record holds its script, then its size, colour
// and base line, then the version and the font name, each as many units as the script (the
// published layout gives all three the script's length).
function equation(script) {
  return (level) => {
    const common = new Bytes().u32(ctrlId('eqed')).u32(0x082a2311).u32(0).u32(0).u32(4000).u32(2000)
      .i32(0).i16(56).i16(56).i16(0).i16(0).u32(0).i32(0).u16(0).buf();
    const fit = (text) => text.padEnd(script.length, '\0').slice(0, script.length);
    const data = new Bytes().u32(0).u16(script.length).wstr(script).u32(1000).u32(0).i16(86)
      .wstr(fit('Equation Version 60')).wstr(fit('HYhwpEQ')).buf();
    return [record(TAG.CTRL_HEADER, level, common), record(TAG.EQEDIT, level + 1, data)];
  };
}

// A parameter set holding one string item, the name: set id, item count, then the item's 4-byte
// id, its type (1, a string) and the string with its length in units.
export const parameterSetName = (name) => new Bytes().u16(0x021b).i16(1).u32(0x40000000).u16(1).u16(name.length).wstr(name).buf();

// A table of two rows whose first cell holds the next level's table, to `depth` levels.
function nestedTables(level, depth, width = 20000) {
  return tableControl([
    { text: `바깥${level}번`, col: 0, row: 0, nested: level < depth ? nestedTables(level + 1, depth, width - 1500) : undefined },
    { text: `아래${level}번`, col: 0, row: 1 },
  ], 2, 1, width);
}

// Ruby: the main text, the reading above it, then its place, size ratio, options, style and
// alignment.
function ruby(main, reading) {
  return (level) => [record(TAG.CTRL_HEADER, level, new Bytes().u32(ctrlId('tdut')).u16(main.length).wstr(main)
    .u16(reading.length).wstr(reading).u32(0).u32(0).u32(0).u32(0).u32(0).buf())];
}

// An automatic number of a kind (3 picture, 4 table, 5 equation), as a caption holds it.
function autoNumber(kind) {
  return { unit: { ext: 18, id: ctrlId('atno') }, control: (level) => [record(TAG.CTRL_HEADER, level, new Bytes().u32(ctrlId('atno')).u32(kind).u16(0).u16(0).u16(0).u16(0x2e).buf())] };
}

// A table of one row with a caption "표 <n> <title>" on `side`.
function captioned(side, title) {
  const number = autoNumber(4);
  return tableControl([{ text: `${title} 왼칸`, col: 0, row: 0 }, { text: `${title} 오른칸`, col: 1, row: 0 }], 1, 2, 14000,
    { side, units: ['표 ', number.unit, ` ${title}`], controls: [number.control] });
}

// A click-here field named `name` around `text`: the field's begin control, its text and its end.
function clickHere(name, text) {
  const control = (level) => {
    const command = 'Clickhere:set:0:Direction:wstring:0: HelpState:wstring:0: ';
    const head = new Bytes().u32(ctrlId('%clk')).u32(0).u8(0).u16(command.length).wstr(command).u32(0x12345).buf();
    const data = parameterSetName(name);
    return [record(TAG.CTRL_HEADER, level, head), record(TAG.CTRL_DATA, level + 1, data)];
  };
  return { units: [{ ext: 3, id: ctrlId('%clk') }, text, { inline: 4, id: ctrlId('%clk') }], control };
}

// A picture: the object control with its common properties, the shape component of a picture
// and the picture's own record (border, its four corners, crop, margins and the image's id).
function picture(width = 8000, height = 3000) {
  return (level) => {
    const common = new Bytes().u32(ctrlId('gso ')).u32(0x082a2311).u32(0).u32(0).u32(width).u32(height)
      .i32(0).i16(0).i16(0).i16(0).i16(0).u32(0x12345678).i32(0).u16(0).buf();
    const component = new Bytes().u32(ctrlId('$pic')).u32(ctrlId('$pic')).i32(0).i32(0).u16(0).u16(1).u32(width).u32(height)
      .u32(width).u32(height).u32(0).u16(0).i32(width / 2).i32(height / 2).u16(0);
    for (const m of [1, 0, 0, 0, 1, 0]) { const b = Buffer.alloc(8); b.writeDoubleLE(m); component.parts.push(b); }
    const pic = new Bytes().u32(0).i32(0).u32(0).i32(0).i32(0).i32(width).i32(0).i32(width).i32(height).i32(0).i32(height)
      .i32(0).i32(0).i32(width).i32(height).u16(0).u16(0).u16(0).u16(0).u8(0).u8(0).u8(0).u16(1).u8(0).u32(0).u32(0).buf();
    return [record(TAG.CTRL_HEADER, level, common), record(TAG.SHAPE_COMPONENT, level + 1, component.buf()),
      record(TAG.SHAPE_COMPONENT_PICTURE, level + 2, pic)];
  };
}

// A control that only marks its place (column definition, page number position, bookmark).
const plainControl = (id) => (level) => [record(TAG.CTRL_HEADER, level, new Bytes().u32(ctrlId(id)).u32(0).zeros(8).buf())];

// A footer: its own list of paragraphs, which belongs to the page furniture, not the body text.
function footer(text) {
  return (level) => [
    record(TAG.CTRL_HEADER, level, new Bytes().u32(ctrlId('foot')).u32(0).buf()),
    record(TAG.LIST_HEADER, level + 1, new Bytes().i16(1).u16(0).u32(0).u32(42520).u32(4252).u8(0).zeros(7).buf()),
    ...paragraphRecords(level + 1, { units: [text], last: true }),
  ];
}

const A4 = { width: 59528, height: 84186, left: 8504, right: 8504, top: 5668, bottom: 4252, header: 4252, footer: 4252 };
const B5_LANDSCAPE = { width: 51591, height: 72850, left: 5669, right: 5669, top: 4252, bottom: 4252, header: 2835, footer: 2835, landscape: true };

// A section of paragraphs: each {units, ...}; the first gets the section definition.
function sectionStream(paragraphs, page = A4) {
  const recs = [];
  paragraphs.forEach((p, i) => {
    const units = i === 0 ? [{ ext: 2, id: ctrlId('secd') }, ...p.units] : p.units;
    const controls = i === 0 ? [sectionDefinition(page), ...(p.controls ?? [])] : p.controls ?? [];
    recs.push(...paragraphRecords(0, { ...p, units, controls, last: i === paragraphs.length - 1 }));
  });
  return Buffer.concat(recs);
}

function fileHeader(flags, version) {
  const b = Buffer.alloc(256);
  b.write('HWP Document File', 0, 'latin1');
  b.writeUInt32LE(version, 32);
  b.writeUInt32LE(flags, 36);
  return b;
}

// A whole document: sections of paragraphs with their paper; compressed unless told otherwise.
export function hwp5Document({ sections, compressed = true, password = false, distribution = false,
  charShapes = [{ size: 1000 }], paraShapes = [{ align: 0 }], numberings = [], bullets = [], version = 0x05000300 }) {
  const pack = (b) => (compressed ? deflateRawSync(b) : b);
  const flags = (compressed ? 1 : 0) | (password ? 2 : 0) | (distribution ? 4 : 0);
  const cfb = CFB.utils.cfb_new();
  CFB.utils.cfb_add(cfb, '/FileHeader', fileHeader(flags, version));
  CFB.utils.cfb_add(cfb, '/DocInfo', pack(docInfo({ sections: sections.length, charShapes, paraShapes, numberings, bullets, version })));
  sections.forEach((s, i) => CFB.utils.cfb_add(cfb, `/BodyText/Section${i}`, pack(sectionStream(s.paragraphs, s.page))));
  CFB.utils.cfb_add(cfb, '/PrvText', Buffer.from('미리보기', 'utf16le'));
  const file = Buffer.from(CFB.write(cfb, { type: 'buffer' }));
  // The writer keeps one FAT sector of 128 entries for a file of fewer sectors; free sectors at
  // the end make the two agree, which stricter readers ask for.
  const sectors = file.length / 512 - 1;
  return sectors < 128 ? Buffer.concat([file, Buffer.alloc((128 - sectors) * 512)]) : file;
}

const para = (text, extra = {}) => ({ units: [text], ...extra });

// The fixtures by file name, with the text every reader must find in them (paragraphs end with
// CR LF; cells give a line each).
export function fixtures() {
  const field = clickHere('이름', '홍길동');
  const table = tableControl([
    { text: '구분', col: 0, row: 0 }, { text: '내용', col: 1, row: 0 }, { text: '비고', col: 2, row: 0 },
    { text: '합친 칸', col: 0, row: 1, colSpan: 2 }, { text: '세로', col: 2, row: 1, rowSpan: 2 },
    { text: 'A', col: 0, row: 2 }, { text: 'B', col: 1, row: 2 },
  ], 3, 3);
  return {
    'plain.hwp': hwp5Document({
      charShapes: [{ size: 1000 }, { size: 2000, bold: true }],
      paraShapes: [{ align: 0 }, { align: 3 }],
      sections: [{ paragraphs: [
        para('가정통신문', { paraShape: 1, charRuns: [[0, 1]] }),
        para('학부모님께 알려 드립니다. Field trip on Friday.'),
        para(''),
        para('담임 드림'),
      ] }],
    }),
    'uncompressed.hwp': hwp5Document({ compressed: false, sections: [{ paragraphs: [para('압축하지 않은 문서'), para('Plain records, no deflate.')] }] }),
    'two_sections.hwp': hwp5Document({
      sections: [
        { paragraphs: [para('첫째 구역 A4 세로')], page: A4 },
        { paragraphs: [para('둘째 구역 B5 가로')], page: B5_LANDSCAPE },
      ],
    }),
    'table.hwp': hwp5Document({ sections: [{ paragraphs: [para('표 앞 문단'), { units: [{ ext: 11, id: ctrlId('tbl ') }], controls: [table] }, para('표 뒤 문단')] }] }),
    'template.hwp': hwp5Document({
      sections: [{ paragraphs: [
        { units: ['학생: ', ...field.units, ' 님'], controls: [field.control] },
        para('학년: {{학년}} / 반: {{ 반 }}', { charRuns: [[0, 0], [4, 1]] }),
        para('내용: {{내용}}'),
      ] }],
      charShapes: [{ size: 1000 }, { size: 1200, bold: true }],
    }),
    // As the word processor starts a document: the column definition beside the section's, a
    // footer, and a page number and a bookmark among the text.
    'furniture.hwp': hwp5Document({
      sections: [{ paragraphs: [
        { units: [{ ext: 2, id: ctrlId('cold') }, { ext: 16, id: ctrlId('foot') }, '학교 소식'], controls: [plainControl('cold'), footer('바닥글 글자')] },
        { units: ['본문 ', { ext: 21, id: ctrlId('pgnp') }, '가운데 ', { ext: 22, id: ctrlId('bokm') }, '끝'], controls: [plainControl('pgnp'), plainControl('bokm')] },
      ] }],
    }),
    // A worksheet line: its question number, an equation among the text and one with backticks.
    'equation.hwp': hwp5Document({ sections: [{ paragraphs: [
      { units: ['1. 계산하시오: ', { ext: 11, id: ctrlId('eqed') }, ' 의 값'], controls: [equation('{1} over {2} + sqrt {x}')] },
      { units: [{ ext: 11, id: ctrlId('eqed') }], controls: [equation('a `b` c')] },
    ] }] }),
    // Tables three deep: each one's first cell holds the next.
    'nested_tables.hwp': hwp5Document({ sections: [{ paragraphs: [
      para('머리'), { units: [{ ext: 11, id: ctrlId('tbl ') }], controls: [nestedTables(1, 3)] }, para('꼬리'),
    ] }] }),
    // A caption on each side of a table, each with its table's automatic number.
    'captions.hwp': hwp5Document({ sections: [{ paragraphs: [
      para('앞 문단'),
      ...[['TOP', '위쪽'], ['BOTTOM', '아래쪽'], ['LEFT', '왼쪽'], ['RIGHT', '오른쪽']].map(([side, title]) =>
        ({ units: [{ ext: 11, id: ctrlId('tbl ') }], controls: [captioned(side, title)] })),
      para('뒤 문단'),
    ] }] }),
    // Outline numbers, numbered paragraphs on three levels and a bullet: the notice of
    // paragraph_heads_test.cpp.
    'numbering.hwp': hwp5Document({
      numberings: [
        [{ shape: 0, format: '^1.' }, { shape: 8, format: '^2.' }, { shape: 1, format: '^3' }],
        [{ shape: 0, format: '제^1장', start: 2 }, { shape: 0, format: '^1.^2' }],
      ],
      bullets: ['●'],
      paraShapes: [{ align: 0 }, { align: 0, head: { type: 1, level: 0, id: 0 } }, { align: 0, head: { type: 1, level: 1, id: 0 } },
        { align: 0, head: { type: 2, level: 0, id: 1 } }, { align: 0, head: { type: 2, level: 1, id: 1 } },
        { align: 0, head: { type: 2, level: 2, id: 1 } }, { align: 0, head: { type: 3, level: 0, id: 1 } }],
      sections: [{ page: { ...A4, outline: 2 }, paragraphs: [['1', '개요'], ['3', '행사명'], ['4', '일시'], ['4', '장소'], ['5', '준비물'], ['3', '참가'],
        ['4', '대상'], ['6', '유의'], ['1', '계획'], ['2', '세부'], ['0', '끝']].map(([shape, text]) => para(text, { paraShape: Number(shape) })) }],
    }),
    // A file of 5.0.2.4, before each level had a start of its own: the numbering's start is its
    // first level's (3), and 0 leaves it at 1.
    'numbering_start.hwp': hwp5Document({
      version: 0x05000204,
      numberings: [
        { start: 3, levels: [{ shape: 0, format: '^1.' }, { shape: 8, format: '^2.' }] },
        { start: 0, levels: [{ shape: 0, format: '(^1)' }] },
      ],
      paraShapes: [{ align: 0 }, { align: 0, head: { type: 2, level: 0, id: 1 } }, { align: 0, head: { type: 2, level: 1, id: 1 } },
        { align: 0, head: { type: 2, level: 0, id: 2 } }],
      sections: [{ paragraphs: [['0', '안내'], ['1', '첫째'], ['2', '세부'], ['2', '둘째 세부'], ['1', '둘째'], ['3', '다른 목록']]
        .map(([shape, text]) => para(text, { paraShape: Number(shape) })) }],
    }),
    // The word processor's outline of ten levels: levels 8 to 10 have no format, so they show no
    // mark; their paragraphs hold 6 in the three level bits and their whole level at the end.
    'outline_ten_levels.hwp': hwp5Document({
      version: 0x05010100,
      numberings: [[{ shape: 0, format: '^1.' }, { shape: 8, format: '^2.' }, { shape: 0, format: '^3)' }, { shape: 8, format: '^4)' },
        { shape: 0, format: '(^5)' }, { shape: 8, format: '(^6)' }, { shape: 1, format: '^7' }, { shape: 0 }, { shape: 8 }, { shape: 1 }]],
      paraShapes: [{ align: 0 }, ...Array.from({ length: 10 }, (_, level) => ({ align: 0, head: { type: 1, level, id: 0 } }))],
      sections: [{ page: { ...A4, outline: 1 }, paragraphs: [...Array.from({ length: 10 }, (_, level) => para(`개요${level + 1}`, { paraShape: level + 1 })),
        para('개요7 다시', { paraShape: 7 }), para('개요8 다시', { paraShape: 8 }), para('끝')] }],
    }),
    // A press release's head: the ministry's cell, named as a form's field, holds its logo (a
    // paragraph anchoring the picture) and then its name; the next cell is plain.
    'picture_cell.hwp': hwp5Document({ sections: [{ paragraphs: [
      para('보도자료'),
      { units: [{ ext: 11, id: ctrlId('tbl ') }], controls: [tableControl([
        { name: '기관명', col: 0, row: 0, paragraphs: [{ units: [{ ext: 11, id: ctrlId('gso ') }], controls: [picture()] }, { units: ['문화체육관광부'] }] },
        { text: '배포 즉시 보도', col: 1, row: 0 },
      ], 1, 2)] },
      para('끝'),
    ] }] }),
    // A click-here field typed over two paragraphs, as the word processor stores it: its begin
    // in the first, its end in the second, which goes on with text of another shape and holds a
    // second field with a click-here control of its own; the two fields come again below.
    'clickhere_two_paragraphs.hwp': (() => {
      const a = clickHere('필드A', '');
      const b = clickHere('필드B', '나리나리 개나리');
      const [begin, , end] = a.units;
      return hwp5Document({
        charShapes: [{ size: 1000 }, { size: 1000, bold: true }],
        sections: [{ paragraphs: [
          { units: ['이 글의 인물은 ', begin, '강아지 '], controls: [a.control] },
          // "복실강아지" (5 units) and the end mark (8) come first; the shape changes after them.
          { units: ['복실강아지', end, ' 생태학자는 ', ...b.units, ' 입니다.'], controls: [b.control], charRuns: [[0, 0], [13, 1]] },
          { units: ['둘째 칸: ', ...a.units], controls: [a.control] },
          { units: ['셋째 칸: ', ...clickHere('필드A', '셋째').units, ' / ', ...clickHere('필드B', '넷째').units],
            controls: [a.control, b.control] },
        ] }],
      });
    })(),
    // A tender notice's fixed-width spaces (31) and a bound space (30).
    'spaces.hwp': hwp5Document({ sections: [{ paragraphs: [
      { units: ['면적 10m', { char: 31 }, '×', { char: 31 }, '8m, 지방자치단체', { char: 30 }, '입찰시'] },
    ] }] }),
    'ruby.hwp': hwp5Document({ sections: [{ paragraphs: [
      { units: ['앞 ', { ext: 23, id: ctrlId('tdut') }, ' 뒤'], controls: [ruby('漢字', '한자')] },
    ] }] }),
    'password.hwp': hwp5Document({ password: true, sections: [{ paragraphs: [para('암호 문서')] }] }),
    'distribution.hwp': hwp5Document({ distribution: true, sections: [{ paragraphs: [para('배포용 문서')] }] }),
    'twenty_pages.hwp': hwp5Document({ sections: [{ paragraphs: twentyPages() }] }),
  };
}

// About twenty A4 pages of a school notice: a heading and twelve long paragraphs per page.
function twentyPages() {
  const out = [];
  for (let page = 0; page < 20; ++page) {
    out.push(para(`${page + 1}쪽 가정통신문`, { pageBreak: page > 0 }));
    for (let i = 0; i < 12; ++i)
      out.push(para('학생들의 안전한 등하교와 건강한 학교생활을 위하여 가정에서도 지도해 주시기 바랍니다. 현장체험학습 일정과 준비물은 아래 표와 같습니다.'));
  }
  return out;
}

// The text each fixture holds, as our text export writes it (a footer's paragraphs after the
// paragraph that holds it, as for HWPX).
export const expectedText = {
  'plain.hwp': '가정통신문\r\n학부모님께 알려 드립니다. Field trip on Friday.\r\n\r\n담임 드림\r\n',
  'uncompressed.hwp': '압축하지 않은 문서\r\nPlain records, no deflate.\r\n',
  'two_sections.hwp': '첫째 구역 A4 세로\r\n둘째 구역 B5 가로\r\n',
  'table.hwp': '표 앞 문단\r\n\r\n구분\r\n내용\r\n비고\r\n합친 칸\r\n세로\r\nA\r\nB\r\n표 뒤 문단\r\n',
  'furniture.hwp': '학교 소식\r\n바닥글 글자\r\n본문 가운데 끝\r\n',
  'template.hwp': '학생: 홍길동 님\r\n학년: {{학년}} / 반: {{ 반 }}\r\n내용: {{내용}}\r\n',
  'picture_cell.hwp': '보도자료\r\n\r\n\r\n문화체육관광부\r\n배포 즉시 보도\r\n끝\r\n',
  'clickhere_two_paragraphs.hwp': '이 글의 인물은 강아지 \r\n복실강아지 생태학자는 나리나리 개나리 입니다.\r\n둘째 칸: \r\n셋째 칸: 셋째 / 넷째\r\n',
};

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const dir = process.argv[2];
  mkdirSync(dir, { recursive: true });
  for (const [name, bytes] of Object.entries(fixtures())) writeFileSync(join(dir, name), bytes);
}
