// The school's PC register: the own PC's form, search, date range, pages and the workbook export.
import * as XLSX from 'xlsx';
import { escapeHtml } from '../ui/escapeHtml';
import { localIsoDate } from './facilities';

export interface PcAsset {
  id: string;
  hostname: string;
  ip_address: string;
  mac_address: string;
  os: string;
  cpu: string;
  ram: string;
  location: string;
  label: string;
  grade: number;
  class_num: number;
  department: string;
  user_name: string;
  printers: string;
  monitors: string;
  coordinators: string;
  created_at?: string;
  last_seen?: string;
}

export interface MachineFacts {
  hostname?: string;
  ip_address?: string;
  mac_address?: string;
  cpu_name?: string;
  cpu_cores?: number;
  cpu_threads?: number;
  ram_total_gb?: number;
  ram_free_gb?: number;
  gpu_name?: string;
  gpu_memory_mb?: number;
  disk_free_gb?: number;
  printers?: string[] | null;
  monitors?: string[] | null;
}

export interface AssetUser {
  name?: string;
  department?: string;
  grade?: number | string;
  classNum?: number | string;
}

export const kPageRows = 10;

const whole = (value: unknown) => {
  const n = Number(value);
  return Number.isFinite(n) ? Math.trunc(n) : 0;
};

export function emptyAsset(): PcAsset {
  return {
    id: '', hostname: '', ip_address: '', mac_address: '', os: '', cpu: '', ram: '', location: '', label: '',
    grade: 0, class_num: 0, department: '', user_name: '', printers: '', monitors: '', coordinators: '',
  };
}

const kNumberKeys = ['grade', 'class_num'] as const;
export const kAssetKeys = [
  'id', 'hostname', 'ip_address', 'mac_address', 'os', 'cpu', 'ram', 'location', 'label',
  'grade', 'class_num', 'department', 'user_name', 'printers', 'monitors', 'coordinators',
] as const;
type SentKey = (typeof kAssetKeys)[number];
export type SentAsset = Pick<PcAsset, SentKey>;

// The record as the page sends it: only the keys of the form, texts as text (absent ones empty)
// and grade and class as whole numbers. Whatever else the register lists for a row stays out.
export function sentAsset(row: Partial<Record<SentKey, unknown>>): SentAsset {
  const record = {} as Record<SentKey, string | number>;
  for (const key of kAssetKeys) {
    const value = row[key];
    record[key] = (kNumberKeys as readonly string[]).includes(key) ? whole(value) : value == null ? '' : String(value);
  }
  return record as SentAsset;
}

export function ownPcAsset(facts: MachineFacts, user: AssetUser): PcAsset {
  const grade = whole(user.grade);
  const classNum = whole(user.classNum);
  return {
    ...emptyAsset(),
    hostname: facts.hostname || '현재 PC (교사)',
    ip_address: facts.ip_address ?? '',
    mac_address: facts.mac_address ?? '',
    os: 'Windows 10/11',
    cpu: facts.cpu_name ?? '',
    ram: `${Math.round(Number(facts.ram_total_gb ?? 0))} GB`,
    location: user.grade && user.classNum ? `${user.grade}학년 ${user.classNum}반` : (user.department ?? ''),
    grade,
    class_num: classNum,
    department: user.department ?? '',
    user_name: user.name ?? '',
    printers: (facts.printers ?? []).join(', '),
    monitors: (facts.monitors ?? []).join(', '),
  };
}

// The date part of the registration time, else of the last report.
export function assetDate(a: Pick<PcAsset, 'created_at' | 'last_seen'>): string {
  return (a.created_at || a.last_seen || '').split('T')[0];
}

export interface AssetFilter {
  search: string;
  from: string;
  to: string;
}

const kCaseless: (keyof PcAsset)[] = [
  'hostname', 'user_name', 'department', 'mac_address', 'label', 'location', 'printers', 'monitors', 'coordinators',
];

export function filterAssets(assets: PcAsset[], { search, from, to }: AssetFilter): PcAsset[] {
  const needle = search.toLowerCase();
  return assets.filter((a) => {
    if (search !== '') {
      const caseless = kCaseless.some((k) => String(a[k] ?? '').toLowerCase().includes(needle));
      if (!caseless && !String(a.ip_address ?? '').includes(search)) return false;
    }
    const date = assetDate(a);
    if (from !== '' && date < from) return false;
    if (to !== '' && date > to) return false;
    return true;
  });
}

export interface Pager {
  pages: number;
  first: number;
  last: number;
  // Page numbers, with null for "...".
  buttons: (number | null)[];
}

export function pager(total: number, page: number): Pager {
  const pages = Math.max(1, Math.ceil(total / kPageRows));
  const buttons: (number | null)[] = [];
  for (let p = 1; p <= pages; p += 1) {
    const distance = Math.abs(p - page);
    if (p === 1 || p === pages || distance <= 2) buttons.push(p);
    else if (distance === 3) buttons.push(null);
  }
  return { pages, first: total === 0 ? 0 : (page - 1) * kPageRows + 1, last: Math.min(total, page * kPageRows), buttons };
}

const or = (text: string | undefined, fallback: string) => (text ? text : fallback);

export function classOrDepartment(a: PcAsset): string {
  return a.grade > 0 ? `${a.grade}학년 ${a.class_num}반` : or(a.department, '—');
}

export const kExportColumns: [string, number, (a: PcAsset) => string][] = [
  ['학년/부서', 15, classOrDepartment],
  ['사용자', 12, (a) => or(a.user_name, '—')],
  ['담당 관리자', 15, (a) => or(a.coordinators, '—')],
  ['프린터 정보', 30, (a) => or(a.printers, '없음')],
  ['모니터 정보', 30, (a) => or(a.monitors, '없음')],
  ['IP 주소', 15, (a) => a.ip_address ?? ''],
  ['MAC 주소', 20, (a) => a.mac_address ?? ''],
  ['CPU', 35, (a) => or(a.cpu, '—')],
  ['메모리 (RAM)', 15, (a) => or(a.ram, '—')],
  ['위치', 15, (a) => or(a.location, '—')],
  ['라벨', 15, (a) => or(a.label, '—')],
  ['등록일', 15, (a) => localDateOf(assetDate(a))],
];

// A YYYY-MM-DD date in the Korean date form.
export function localDateOf(date: string): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date);
  return m ? new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3])).toLocaleDateString('ko-KR') : '';
}

export function exportWorkbook(assets: PcAsset[]): XLSX.WorkBook {
  const rows = assets.map((a) => Object.fromEntries(kExportColumns.map(([name, , value]) => [name, value(a)])));
  const sheet = XLSX.utils.json_to_sheet(rows, { header: kExportColumns.map(([name]) => name) });
  sheet['!cols'] = kExportColumns.map(([, wch]) => ({ wch }));
  const book = XLSX.utils.book_new();
  XLSX.utils.book_append_sheet(book, sheet, '자산관리현황');
  return book;
}

// Named for the teacher's own calendar day, not the UTC one.
export function exportFileName(now: Date): string {
  return `교내_PC_자산관리현황_${localIsoDate(now)}.xlsx`;
}

// A device name without its trailing size, as it is searched for.
export function deviceSearchName(name: string): string {
  return name.replace(/ ?\(\d+인치\)$/, '');
}

const kSearchSetting = 'pcinfo.deviceSearchUrl';
const kDefaultSearch = 'https://search.naver.com/search.naver?query=';

// The web search a device link opens; the site is a setting, the name always an encoded value.
export function deviceSearchUrl(name: string, storage: Pick<Storage, 'getItem'> = localStorage): string {
  return `${storage.getItem(kSearchSetting) || kDefaultSearch}${encodeURIComponent(deviceSearchName(name))}`;
}

const joined = (a: string, b: string) => [a, b].filter((t) => t).join(' / ') || '—';

export function printDocument(assets: PcAsset[], from: string, to: string, now: Date): string {
  const head = ['학년/부서', '사용자', '담당 관리자', '프린터 정보', '모니터 정보', 'IP 주소', 'MAC 주소', 'CPU / RAM', '위치 / 라벨', '마지막 등록일'];
  const rows = assets.map((a) =>
    [
      `<b>${escapeHtml(classOrDepartment(a))}</b>`,
      escapeHtml(or(a.user_name, '—')),
      escapeHtml(or(a.coordinators, '—')),
      escapeHtml(or(a.printers, '없음')),
      escapeHtml(or(a.monitors, '없음')),
      escapeHtml(or(a.ip_address, '—')),
      escapeHtml(or(a.mac_address, '—')),
      escapeHtml(joined(a.cpu, a.ram)),
      escapeHtml(joined(a.location, a.label)),
      escapeHtml(localDateOf(assetDate(a))),
    ].map((cell) => `<td>${cell}</td>`).join(''),
  );
  return `<!doctype html><html lang="ko"><head><meta charset="utf-8"><title>교내 PC 자산관리 현황</title>
<style>body{font-family:sans-serif;word-break:keep-all}table{border-collapse:collapse;width:100%;font-size:11px}td,th{border:1px solid #999;padding:4px}</style>
</head><body onload="window.print()" onafterprint="window.close()"><h1>교내 PC 자산관리 현황</h1>
<p>조회 기간: ${escapeHtml(from || '전체')} ~ ${escapeHtml(to || '전체')}</p><p>출력 일시: ${escapeHtml(now.toLocaleString('ko-KR'))}</p>
<table><thead><tr>${head.map((h) => `<th>${h}</th>`).join('')}</tr></thead><tbody>${rows.map((r) => `<tr>${r}</tr>`).join('')}</tbody></table>
<footer>Kestrowan 자산관리 시스템</footer></body></html>`;
}

export function connectionError(err: unknown): string {
  return `서버 연결 오류 (${err instanceof Error ? err.message : String(err)})`;
}
