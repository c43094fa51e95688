// Calendar dates as the attendance page handles them: YYYY-MM-DD text for a day of the local
// calendar. Arithmetic runs on the date alone (a UTC day count), so no time zone or clock change
// can shift a day; only "today" is read from the local clock.
import { HOLIDAYS } from './attendanceHolidays';

const kHolidays = new Set(HOLIDAYS);
const kDayMs = 86_400_000;
const kDatePattern = /^(\d{4})-(\d{2})-(\d{2})$/;

const pad = (n: number) => String(n).padStart(2, '0');

// Days since 1970-01-01 of a valid YYYY-MM-DD, null for any other text.
export function dayNumber(date: string): number | null {
  const m = kDatePattern.exec(date);
  if (!m) return null;
  const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const ms = Date.UTC(y, mo - 1, d);
  const back = new Date(ms);
  if (back.getUTCFullYear() !== y || back.getUTCMonth() !== mo - 1 || back.getUTCDate() !== d) return null;
  return ms / kDayMs;
}

export function dateOfDayNumber(n: number): string {
  const d = new Date(n * kDayMs);
  return `${String(d.getUTCFullYear()).padStart(4, '0')}-${pad(d.getUTCMonth() + 1)}-${pad(d.getUTCDate())}`;
}

function isSchoolDayNumber(n: number): boolean {
  const weekday = new Date(n * kDayMs).getUTCDay();
  return weekday !== 0 && weekday !== 6 && !kHolidays.has(dateOfDayNumber(n));
}

export function isSchoolDay(date: string): boolean {
  const n = dayNumber(date);
  return n !== null && isSchoolDayNumber(n);
}

// The school days from start to end inclusive, in order; none when a date is missing or the end
// lies before the start.
export function schoolDaysBetween(start: string, end: string): string[] {
  const from = dayNumber(start);
  const to = dayNumber(end);
  if (from === null || to === null) return [];
  const days: string[] = [];
  for (let n = from; n <= to; n++) if (isSchoolDayNumber(n)) days.push(dateOfDayNumber(n));
  return days;
}

// True when no school day lies strictly between the two dates (so the same date, or a Friday and
// the next Monday, are adjacent). Text that is no date is adjacent only to the same text.
export function noSchoolDayBetween(earlier: string, later: string): boolean {
  if (earlier === later) return true;
  const from = dayNumber(earlier);
  const to = dayNumber(later);
  if (from === null || to === null) return false;
  for (let n = from + 1; n < to; n++) if (isSchoolDayNumber(n)) return false;
  return true;
}

export function localToday(now: Date = new Date()): string {
  return `${String(now.getFullYear()).padStart(4, '0')}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

// YYYY-MM of a date text.
export const monthOf = (date: string) => date.slice(0, 7);

// The calendar year in which the school year of a month (YYYY-MM) begins: it begins in March.
export function schoolYearOfMonth(ym: string): number {
  const year = Number(ym.slice(0, 4));
  const month = Number(ym.slice(5, 7));
  return month <= 2 ? year - 1 : year;
}

export interface MonthTab {
  ym: string;
  label: string;
}

// March to December of the school year, then January and February of the next calendar year.
export function monthTabs(schoolYear: number): MonthTab[] {
  const tabs: MonthTab[] = [];
  for (let i = 0; i < 12; i++) {
    const month = ((i + 2) % 12) + 1;
    const year = month <= 2 ? schoolYear + 1 : schoolYear;
    tabs.push({ ym: `${String(year).padStart(4, '0')}-${pad(month)}`, label: `${month}월` });
  }
  return tabs;
}
