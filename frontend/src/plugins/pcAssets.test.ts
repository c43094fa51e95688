import * as XLSX from 'xlsx';
import { describe, expect, it } from 'vitest';
import {
  assetDate,
  deviceSearchName,
  emptyAsset,
  exportFileName,
  exportWorkbook,
  filterAssets,
  ownPcAsset,
  pager,
  printDocument,
  type PcAsset,
} from './pcAssets';

const asset = (fields: Partial<PcAsset>): PcAsset => ({ ...emptyAsset(), ...fields });
const lab = asset({ id: '1', hostname: 'T-301', mac_address: 'aa:bb:cc:0d:ee:ff', ip_address: '10.1.2.3', created_at: '2026-03-02T09:00:00Z' });
const seenOnly = asset({ id: '2', hostname: 'T-302', last_seen: '2026-03-10T01:00:00Z' });
const undated = asset({ id: '3', hostname: 'T-303', user_name: 'Kim' });

describe('PC register', () => {
  it.each([
    ['an upper-case MAC part', { search: '0D:EE' }, ['1']],
    ['the IP as typed', { search: '10.1.2' }, ['1']],
    ['a user name caselessly', { search: 'KIM' }, ['3']],
    ['a start bound drops the undated record', { from: '2026-03-05' }, ['2']],
    ['an end bound alone keeps it', { to: '2026-03-05' }, ['1', '3']],
    ['both bounds', { from: '2026-03-02', to: '2026-03-02' }, ['1']],
  ])('search and dates: %s', (_, filter, ids) => {
    const found = filterAssets([lab, seenOnly, undated], { search: '', from: '', to: '', ...filter });
    expect(found.map((a) => a.id)).toEqual(ids);
  });

  it('dates a record by last_seen without created_at', () => {
    expect([lab, seenOnly, undated].map(assetDate)).toEqual(['2026-03-02', '2026-03-10', '']);
  });

  it.each([
    [25, 3, 3, 21, 25, [1, 2, 3]],
    [25, 1, 3, 1, 10, [1, 2, 3]],
    [100, 5, 10, 41, 50, [1, null, 3, 4, 5, 6, 7, null, 10]],
    [100, 1, 10, 1, 10, [1, 2, 3, null, 10]],
  ])('%i rows on page %i: %i pages, %i-%i', (total, page, pages, first, last, buttons) => {
    expect(pager(total, page)).toEqual({ pages, first, last, buttons });
  });

  it('fills the own PC form from the facts and the user', () => {
    const facts = { hostname: '', ip_address: '10.0.0.5', cpu_name: 'Intel i5', ram_total_gb: 15.6, printers: ['HP M404', 'Canon'], monitors: [] };
    expect(ownPcAsset(facts, { name: '김민수', department: '정보부', grade: 3, classNum: 2 })).toEqual({
      ...emptyAsset(),
      hostname: '현재 PC (교사)',
      ip_address: '10.0.0.5',
      os: 'Windows 10/11',
      cpu: 'Intel i5',
      ram: '16 GB',
      location: '3학년 2반',
      grade: 3,
      class_num: 2,
      department: '정보부',
      user_name: '김민수',
      printers: 'HP M404, Canon',
    });
    expect(ownPcAsset({}, { department: '교무부' })).toMatchObject({ location: '교무부', grade: 0, class_num: 0, printers: '' });
  });

  it('exports a workbook that reads back with its columns, widths and values; named for the local day', () => {
    const book = exportWorkbook([asset({ ...lab, grade: 3, class_num: 2, cpu: 'i5', printers: 'HP' }), asset({ department: '교무부' })]);
    const read = XLSX.read(XLSX.write(book, { type: 'array', bookType: 'xlsx' }), { type: 'array', cellStyles: true });
    expect(read.SheetNames).toEqual(['자산관리현황']);
    const sheet = read.Sheets['자산관리현황'];
    const rows = XLSX.utils.sheet_to_json<string[]>(sheet, { header: 1, defval: '' });
    expect(rows[0]).toEqual(['학년/부서', '사용자', '담당 관리자', '프린터 정보', '모니터 정보', 'IP 주소', 'MAC 주소', 'CPU', '메모리 (RAM)', '위치', '라벨', '등록일']);
    expect(rows[1]).toEqual(['3학년 2반', '—', '—', 'HP', '없음', '10.1.2.3', 'aa:bb:cc:0d:ee:ff', 'i5', '—', '—', '—', '2026. 3. 2.']);
    expect(rows[2].slice(0, 1)).toEqual(['교무부']);
    expect(rows[2][11]).toBe('');
    expect(sheet['!cols']?.map((c) => c.wch)).toEqual([15, 12, 15, 30, 30, 15, 20, 35, 15, 15, 15, 15]);
    expect(exportFileName(new Date('2026-03-02T08:00:00+09:00'))).toBe('교내_PC_자산관리현황_2026-03-02.xlsx');
  });

  it.each([
    ['LG 27MP (27인치)', 'LG 27MP'],
    ['Dell(24인치)', 'Dell'],
    ['Samsung (24 인치)', 'Samsung (24 인치)'],
    ['HP M404', 'HP M404'],
  ])('the device %j is searched as %j', (name, searched) => {
    expect(deviceSearchName(name)).toBe(searched);
  });

  it('escapes every value of the printed register', () => {
    const html = printDocument([asset({ user_name: '<img src=x onerror=alert(1)>', label: '"&\'' })], '', '2026-03-31', new Date('2026-03-02T08:00:00+09:00'));
    expect(html).not.toContain('<img');
    expect(html).toContain('&lt;img src=x onerror=alert(1)&gt;');
    expect(html).toContain('<td>&quot;&amp;&#39;</td>');
    expect(html).toContain('조회 기간: 전체 ~ 2026-03-31');
  });
});
