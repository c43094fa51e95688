// HWPX documents made in a test: a ZIP of stored entries holding one section of paragraphs and tables.
import { crc32, deflateRawSync, inflateRawSync } from 'node:zlib';

// A ZIP archive of stored entries, the way an HWPX document is packed; with `deflate` every entry
// is deflated, so a small archive can stand for a huge one. Entries are text or bytes.
export function zip(entries, { deflate = false } = {}) {
  const locals = [];
  const centrals = [];
  let offset = 0;
  for (const [name, content] of entries) {
    const nameBytes = Buffer.from(name, 'utf8');
    const data = Buffer.isBuffer(content) ? content : Buffer.from(content, 'utf8');
    const packed = deflate ? deflateRawSync(data, { level: 9 }) : data;
    const crc = crc32(data);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt16LE(0x0800, 6);
    local.writeUInt16LE(deflate ? 8 : 0, 8);
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(packed.length, 18);
    local.writeUInt32LE(data.length, 22);
    local.writeUInt16LE(nameBytes.length, 26);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE(20, 4);
    central.writeUInt16LE(20, 6);
    central.writeUInt16LE(0x0800, 8);
    central.writeUInt16LE(deflate ? 8 : 0, 10);
    central.writeUInt32LE(crc, 16);
    central.writeUInt32LE(packed.length, 20);
    central.writeUInt32LE(data.length, 24);
    central.writeUInt16LE(nameBytes.length, 28);
    central.writeUInt32LE(offset, 42);
    locals.push(local, nameBytes, packed);
    centrals.push(central, nameBytes);
    offset += local.length + nameBytes.length + packed.length;
  }
  const directory = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, directory, end]);
}

export const paragraph = (text, { pageBreak = false } = {}) =>
  `<hp:p${pageBreak ? ' pageBreak="1"' : ''}><hp:run charPrIDRef="0"><hp:t>${text}</hp:t></hp:run></hp:p>`;

const cell = (text, col, row) =>
  `<hp:tc><hp:subList>${paragraph(text)}</hp:subList>` +
  `<hp:cellAddr colAddr="${col}" rowAddr="${row}"/><hp:cellSpan colSpan="1" rowSpan="1"/></hp:tc>`;

// A table of rows of cell texts, inside a paragraph as the word processor stores it.
export function table(rows) {
  const body = rows.map((cells, r) => `<hp:tr>${cells.map((text, c) => cell(text, c, r)).join('')}</hp:tr>`).join('');
  return `<hp:p><hp:run charPrIDRef="0"><hp:tbl rowCnt="${rows.length}" colCnt="${rows[0].length}">${body}</hp:tbl></hp:run></hp:p>`;
}

// An HWPX document of one section whose body is the given paragraphs and tables.
export function hwpxDocument(body) {
  const section =
    '<?xml version="1.0" encoding="UTF-8"?>' +
    '<hs:sec xmlns:hs="http://www.hancom.co.kr/hwpml/2011/section" xmlns:hp="http://www.hancom.co.kr/hwpml/2011/paragraph">' +
    `${body}</hs:sec>`;
  return zip([
    ['mimetype', 'application/hwp+zip'],
    ['Contents/header.xml', '<?xml version="1.0" encoding="UTF-8"?><hh:head xmlns:hh="urn:h"><hh:refList/></hh:head>'],
    ['Contents/section0.xml', section],
  ]);
}

// Every entry of a ZIP archive by name, stored or deflated.
export function unzip(buffer) {
  let end = buffer.length - 22;
  while (end >= 0 && buffer.readUInt32LE(end) !== 0x06054b50) end--;
  const count = buffer.readUInt16LE(end + 10);
  let at = buffer.readUInt32LE(end + 16);
  const entries = new Map();
  for (let i = 0; i < count; i++) {
    const method = buffer.readUInt16LE(at + 10);
    const size = buffer.readUInt32LE(at + 20);
    const nameLength = buffer.readUInt16LE(at + 28);
    const skip = nameLength + buffer.readUInt16LE(at + 30) + buffer.readUInt16LE(at + 32);
    const name = buffer.subarray(at + 46, at + 46 + nameLength).toString('utf8');
    const local = buffer.readUInt32LE(at + 42);
    const start = local + 30 + buffer.readUInt16LE(local + 26) + buffer.readUInt16LE(local + 28);
    const data = buffer.subarray(start, start + size);
    entries.set(name, method === 8 ? inflateRawSync(data) : Buffer.from(data));
    at += 46 + skip;
  }
  return entries;
}
