import { describe, expect, it } from 'vitest';
import { HOLIDAYS } from './attendanceHolidays';
import {
  dayNumber,
  isSchoolDay,
  localToday,
  monthTabs,
  noSchoolDayBetween,
  schoolDaysBetween,
  schoolYearOfMonth,
} from './schoolDays';

describe('school days', () => {
  it.each([
    ['a Thursday to the Tuesday after a holiday Monday', '2026-05-21', '2026-05-26', ['2026-05-21', '2026-05-22', '2026-05-26']],
    ['one school day', '2026-05-21', '2026-05-21', ['2026-05-21']],
    ['a weekend', '2026-05-23', '2026-05-24', []],
    ['Children\u2019s Day week', '2026-05-04', '2026-05-08', ['2026-05-04', '2026-05-06', '2026-05-07', '2026-05-08']],
    ['across the turn of the year, with no holiday known for 2027', '2026-12-31', '2027-01-04', ['2026-12-31', '2027-01-01', '2027-01-04']],
    ['across a month end', '2026-03-30', '2026-04-02', ['2026-03-30', '2026-03-31', '2026-04-01', '2026-04-02']],
    ['an end before the start', '2026-05-26', '2026-05-21', []],
    ['a missing end', '2026-05-21', '', []],
    ['a date that does not exist', '2026-02-30', '2026-03-03', []],
  ])('%s', (_label, start, end, days) => {
    expect(schoolDaysBetween(start, end)).toEqual(days);
  });

  it('knows the eleven holidays and no others', () => {
    expect(HOLIDAYS).toHaveLength(11);
    for (const day of HOLIDAYS) expect(isSchoolDay(day), day).toBe(false);
    expect(isSchoolDay('2027-01-01')).toBe(true); // a Friday
    expect(isSchoolDay('2025-12-25')).toBe(true); // a Thursday of another year
    expect(isSchoolDay('2026-05-23')).toBe(false); // Saturday
    expect(isSchoolDay('2026-05-24')).toBe(false); // Sunday
    expect(isSchoolDay('2026-5-21')).toBe(false);
  });

  it.each([
    ['the same date', '2026-05-21', '2026-05-21', true],
    ['the next day', '2026-05-21', '2026-05-22', true],
    ['a Friday and the next Monday', '2026-05-29', '2026-06-01', true],
    ['a Friday and the Tuesday after a holiday', '2026-05-22', '2026-05-26', true],
    ['a Friday and the next Tuesday', '2026-05-29', '2026-06-02', false],
    ['a school day left out', '2026-05-21', '2026-05-26', false],
    ['text that is no date', 'x', 'y', false],
    ['the same text that is no date', 'x', 'x', true],
  ])('%s: no school day between is %s', (_label, earlier, later, adjacent) => {
    expect(noSchoolDayBetween(earlier, later)).toBe(adjacent);
  });

  it('takes today from the local calendar, not from UTC', () => {
    // Shortly after midnight on New Year's Day in Korea, still the day before in UTC.
    expect(new Date(2026, 0, 1, 0, 5).toISOString().slice(0, 10)).toBe('2025-12-31');
    expect(localToday(new Date(2026, 0, 1, 0, 5))).toBe('2026-01-01');
    expect(localToday(new Date(2026, 4, 21, 23, 55))).toBe('2026-05-21');
    expect(dayNumber('2026-05-21')! - dayNumber('2026-05-20')!).toBe(1);
  });
});

describe('month tabs', () => {
  it('run from March to February of the next year', () => {
    const tabs = monthTabs(2025);
    expect(tabs.map((t) => t.label)).toEqual(['3월', '4월', '5월', '6월', '7월', '8월', '9월', '10월', '11월', '12월', '1월', '2월']);
    expect(tabs[0].ym).toBe('2025-03');
    expect(tabs[9].ym).toBe('2025-12');
    expect(tabs[10].ym).toBe('2026-01');
    expect(tabs[11].ym).toBe('2026-02');
  });

  it.each([
    ['2026-01', 2025],
    ['2026-02', 2025],
    ['2026-03', 2026],
    ['2026-12', 2026],
  ])('the school year of %s begins in %i', (ym, year) => {
    expect(schoolYearOfMonth(ym)).toBe(year);
  });
});
