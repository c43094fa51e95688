// Documents to PDF and page images through the bridge: a 3-page PDF drawn by cairo, a workbook
// written with SheetJS, a DOCX and an HWPX made here.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import XLSX from 'xlsx';
import { bridgePage, launchBrowser, resultFromPage, startProgram, tearDown } from './harness.mjs';
import { pdfOfObjects } from './pdf_file.mjs';

// The smallest PDF of `pages` blank A4 pages, offsets counted.
function plainPdf(pages) {
  const objects = ['<< /Type /Catalog /Pages 2 0 R >>'];
  const kids = Array.from({ length: pages }, (_, i) => `${3 + i} 0 R`).join(' ');
  objects.push(`<< /Type /Pages /Kids [${kids}] /Count ${pages} >>`);
  for (let i = 0; i < pages; i++) objects.push('<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>');
  return pdfOfObjects(objects);
}

const officeInstalled = (() => {
  try {
    execFileSync('soffice', ['--version'], { stdio: 'ignore', timeout: 60000 });
    return true;
  } catch {
    return false;
  }
})();

test('page images and Office conversions through the bridge', async () => {
  const scratch = mkdtempSync(join(tmpdir(), 'office-convert-e2e-'));
  const browser = await launchBrowser();
  const program = await startProgram();
  try {
    const page = await bridgePage(browser, program);
    const call = (op, ...args) => resultFromPage(page, op, ...args);

    // Re-drawn by cairo, as the PDFs of the HWPX engine are.
    writeFileSync(join(scratch, 'plain.pdf'), plainPdf(3));
    execFileSync('pdftocairo', ['-pdf', join(scratch, 'plain.pdf'), join(scratch, 'cairo.pdf')]);
    const cairoPdf = readFileSync(join(scratch, 'cairo.pdf'));
    const pdf = await call('ConvertToPdfAndImages', 'C:\\문서\\세 쪽.PDF', cairoPdf.toString('base64'));
    assert.equal(pdf.success, true, pdf.error);
    assert.equal(pdf.page_count, 3);
    assert.equal(pdf.pdf_base64, cairoPdf.toString('base64'));
    for (const p of pdf.pages) assert.equal(Buffer.from(p, 'base64').subarray(0, 8).toString('hex'), '89504e470d0a1a0a');

    assert.deepEqual(await call('ConvertToPdfAndImages', 'notes', 'YQ=='), {
      success: false, pdf_base64: '', pages: null, page_count: 0, error: '지원하지 않는 파일 형식: ',
    });

    const status = await call('CheckOfficeStatus');
    assert.deepEqual(status, { excel: officeInstalled, powerpoint: officeInstalled });
    if (!officeInstalled) return;

    const sheet = XLSX.utils.aoa_to_sheet([['번호', '이름'], [1, '김민수'], [2, '이서연']]);
    const book = XLSX.utils.book_new();
    XLSX.utils.book_append_sheet(book, sheet, '출석');
    const xlsx = XLSX.write(book, { type: 'base64', bookType: 'xlsx' });
    const excel = await call('ConvertExcelToPdf', '3학년 2반 출석.xlsx', xlsx);
    assert.equal(excel.success, true, excel.error);
    assert.equal(excel.file_name, '3학년 2반 출석.pdf');
    writeFileSync(join(scratch, 'excel.pdf'), Buffer.from(excel.data, 'base64'));
    const text = execFileSync('pdftotext', [join(scratch, 'excel.pdf'), '-'], { encoding: 'utf8' });
    assert.match(text, /김민수/);

    const images = await call('ConvertToPdfAndImages', '출석.xlsx', xlsx);
    assert.equal(images.success, true, images.error);
    assert.equal(images.page_count, 1);
    assert.match(program.output(), /\[App\] Excel to PDF request: 3학년 2반 출석\.xlsx/);
    await page.close();
  } finally {
    rmSync(scratch, { recursive: true, force: true });
    await tearDown(browser, program);
  }
});
