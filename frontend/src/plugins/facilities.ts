// Facilities of the school server, their base timetables and the reservation table's order.

export const kDays = ['월', '화', '수', '목', '금'] as const;
export const kDefaultPeriods = 6;
// No school day has more; a key beyond it (another client's, a typo) is kept and sent back, not shown.
export const kMaxPeriods = 15;
export const kFacilityPath = '/api/plugins/resourcemgmt';

export type Timetable = Record<string, Record<string, string>>;

export interface Facility {
  id: string | number;
  name: string;
  location?: string;
  description?: string;
  base_timetable?: string;
}

export interface Reservation {
  id: string | number;
  facility_id?: string | number;
  facility?: { name?: string } | null;
  date: string;
  period: number;
  purpose?: string;
  status?: string;
}

// A class typed as bare digits gets its dash: 12 → 1-2, 102 → 1-02, 1012 → 1-012.
export function normalizeClassText(text: string): string {
  if (/^\d{2}$/.test(text) || /^\d{3,4}$/.test(text)) return `${text[0]}-${text.slice(1)}`;
  return text;
}

export function parseTimetable(text: unknown): Timetable {
  if (typeof text !== 'string' || text === '') return {};
  try {
    const value: unknown = JSON.parse(text);
    return value && typeof value === 'object' && !Array.isArray(value) ? (value as Timetable) : {};
  } catch {
    return {};
  }
}

// A cell's text. Another client may store something else in a cell (a number, an object); such a
// cell counts as free.
export function cellText(table: Timetable, day: string, period: number): string {
  const row: unknown = table[day];
  if (!row || typeof row !== 'object') return '';
  const cell: unknown = (row as Record<string, unknown>)[String(period)];
  return typeof cell === 'string' ? cell : '';
}

// A period key counts only as written by a grid: a whole number 1..kMaxPeriods.
const periodOfKey = (key: string): number => (/^[1-9]\d?$/.test(key) && Number(key) <= kMaxPeriods ? Number(key) : 0);

export function highestPeriod(table: Timetable): number {
  let highest = 0;
  for (const day of Object.values(table)) {
    if (!day || typeof day !== 'object') continue;
    for (const key of Object.keys(day)) highest = Math.max(highest, periodOfKey(key));
  }
  return highest;
}

export const periodsOf = (table: Timetable) => Math.max(kDefaultPeriods, highestPeriod(table));

export function entryCount(table: Timetable): number {
  let count = 0;
  for (const day of Object.values(table)) {
    if (!day || typeof day !== 'object') continue;
    for (const cell of Object.values(day)) if (typeof cell === 'string' && cell.trim() !== '') count += 1;
  }
  return count;
}

export function withCell(table: Timetable, day: string, period: number, text: string): Timetable {
  const row: unknown = table[day];
  const kept = row && typeof row === 'object' && !Array.isArray(row) ? (row as Record<string, string>) : {};
  return { ...table, [day]: { ...kept, [String(period)]: normalizeClassText(text) } };
}

// The calendar date the teacher sees, as YYYY-MM-DD.
export function localIsoDate(moment: Date): string {
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${moment.getFullYear()}-${pad(moment.getMonth() + 1)}-${pad(moment.getDate())}`;
}

export type SortColumn = 'facility' | 'schedule' | 'purpose';
export interface SortOrder {
  column: SortColumn;
  ascending: boolean;
}

export interface ReservationRow {
  reservation: Reservation;
  facilityName: string;
}

export function reservationRows(reservations: Reservation[], facilities: Facility[]): ReservationRow[] {
  const byId = new Map(facilities.map((f) => [String(f.id), f]));
  return reservations
    .filter((r) => r.status !== 'yielded')
    .map((r) => ({
      reservation: r,
      facilityName: byId.get(String(r.facility_id))?.name ?? r.facility?.name ?? '',
    }));
}

const sortKey = (row: ReservationRow, column: SortColumn): string => {
  if (column === 'facility') return row.facilityName;
  if (column === 'purpose') return row.reservation.purpose ?? '';
  return `${row.reservation.date}${String(row.reservation.period).padStart(2, '0')}`;
};

const byCodes = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

export function sortRows(rows: ReservationRow[], order: SortOrder | null): ReservationRow[] {
  if (!order) return rows;
  const sign = order.ascending ? 1 : -1;
  // Array.prototype.sort is stable, so equal keys keep the order received.
  return [...rows].sort((a, b) => sign * byCodes(sortKey(a, order.column), sortKey(b, order.column)));
}

export function nextOrder(current: SortOrder | null, column: SortColumn): SortOrder {
  return { column, ascending: !(current?.column === column && current.ascending) };
}
