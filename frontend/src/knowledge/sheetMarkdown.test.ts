import { describe, expect, it } from 'vitest';
import { utils, write } from 'xlsx';
import { kEmptySheetText, rowsToMarkdownTable, workbookToMarkdown } from './sheetMarkdown';

function workbook(sheets: Record<string, unknown[][]>): string {
  const book = utils.book_new();
  for (const [name, rows] of Object.entries(sheets)) utils.book_append_sheet(book, utils.aoa_to_sheet(rows), name);
  return write(book, { type: 'base64', bookType: 'xlsx' });
}

describe('spreadsheets as Markdown tables', () => {
  it('escapes bars, writes breaks as <br> and pads short rows', () => {
    expect(rowsToMarkdownTable([['이름', '비고'], ['a|b', '첫 줄\n둘째 줄'], ['c']])).toBe(
      '| 이름 | 비고 |\n| --- | --- |\n| a\\|b | 첫 줄<br>둘째 줄 |\n| c |  |',
    );
  });

  it('writes one section per sheet with rows and skips empty sheets', () => {
    const text = workbookToMarkdown(workbook({ 명단: [['번호', '이름'], [1, '김하나']], 빈시트: [], 일정: [['3월']] }));
    expect(text).toBe('### 명단\n\n| 번호 | 이름 |\n| --- | --- |\n| 1 | 김하나 |\n\n### 일정\n\n| 3월 |\n| --- |');
  });

  it('names an empty workbook', () => {
    expect(workbookToMarkdown(workbook({ 빈시트: [] }))).toBe(kEmptySheetText);
  });
});
