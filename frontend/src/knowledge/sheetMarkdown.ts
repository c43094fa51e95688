// A spreadsheet as Markdown tables, one per sheet with rows, read in the page.
import { read, utils } from 'xlsx';

export const kEmptySheetText = '엑셀 내용을 추출할 수 없거나 빈 시트입니다.';

function cellText(cell: unknown): string {
  return String(cell ?? '')
    .replace(/\|/g, '\\|')
    .replace(/\r\n|\r|\n/g, '<br>');
}

function tableLine(cells: string[]): string {
  return `| ${cells.join(' | ')} |`;
}

export function rowsToMarkdownTable(rows: unknown[][]): string {
  const width = Math.max(...rows.map((r) => r.length));
  const padded = rows.map((r) => Array.from({ length: width }, (_, i) => cellText(r[i])));
  const [header, ...body] = padded;
  return [tableLine(header), tableLine(header.map(() => '---')), ...body.map(tableLine)].join('\n');
}

// Throws when the bytes are not a workbook.
export function workbookToMarkdown(base64: string): string {
  const book = read(base64, { type: 'base64' });
  let out = '';
  for (const name of book.SheetNames) {
    const rows = utils.sheet_to_json<unknown[]>(book.Sheets[name], { header: 1, defval: '' });
    if (rows.length === 0) continue;
    out += `### ${name}\n\n${rowsToMarkdownTable(rows)}\n\n`;
  }
  return out.trim() || kEmptySheetText;
}
