import { describe, expect, it } from 'vitest';
import { entryCount, localIsoDate, nextOrder, normalizeClassText, parseTimetable, periodsOf, reservationRows, sortRows, type Reservation } from './facilities';

describe('facility rules', () => {
  it.each([
    ['12', '1-2'],
    ['102', '1-02'],
    ['1012', '1-012'],
    ['10123', '10123'],
    ['3-4', '3-4'],
    ['음악', '음악'],
    ['1', '1'],
    ['1a', '1a'],
  ])('normalizeClassText(%j) is %j', (typed, stored) => {
    expect(normalizeClassText(typed)).toBe(stored);
  });

  it('typing key by key normalises after each key', () => {
    let cell = '';
    const after: string[] = [];
    for (const key of '10234') {
      cell = normalizeClassText(cell + key);
      after.push(cell);
    }
    // Once a dash is in, further digits are kept as typed.
    expect(after).toEqual(['1', '1-0', '1-02', '1-023', '1-0234']);
  });

  it.each([
    ['not JSON', '{월:', 0, 6],
    ['an array', '[1]', 0, 6],
    ['period 8 on Thursday', JSON.stringify({ 월: { 1: '1-2', 2: ' ' }, 목: { 8: '동아리' } }), 2, 8],
    ['hidden rows of a shorter grid', JSON.stringify({ 화: { 5: '3-1' } }), 1, 6],
    ['period 100000', JSON.stringify({ 월: { 1: '1-1', 100000: '행사' } }), 2, 6],
    ['keys that are not periods', JSON.stringify({ 월: { 16: 'a', '07': 'b', '1e1': 'c', '-3': 'd', '9.5': 'e' } }), 5, 6],
    ['period 15, the last', JSON.stringify({ 금: { 15: '방과후' } }), 1, 15],
  ])('a timetable of %s: %i entries, %i rows', (_, text, entries, rows) => {
    const table = parseTimetable(text);
    expect(entryCount(table)).toBe(entries);
    expect(periodsOf(table)).toBe(rows);
  });

  it('the form date is the local day, also before 09:00 in Korea', () => {
    expect(localIsoDate(new Date('2026-03-02T08:00:00+09:00'))).toBe('2026-03-02');
  });

  it('sorts by schedule with period 10 after 9, by name with a missing facility first, and keeps ties in order', () => {
    const list: Reservation[] = [
      { id: 1, facility_id: 'a', date: '2026-03-02', period: 10, purpose: '나' },
      { id: 2, facility_id: 'b', date: '2026-03-02', period: 9, purpose: '가' },
      { id: 3, facility_id: 'x', facility: { name: '과학실' }, date: '2026-03-01', period: 2, purpose: '가' },
      { id: 4, facility_id: 'gone', date: '2026-03-03', period: 1, purpose: '다' },
      { id: 5, facility_id: 'a', date: '2026-03-04', period: 1, status: 'yielded' },
    ];
    const rows = reservationRows(list, [
      { id: 'a', name: '컴퓨터실' },
      { id: 'b', name: '음악실' },
    ]);
    const ids = (order: Parameters<typeof sortRows>[1]) => sortRows(rows, order).map((r) => r.reservation.id);
    expect(ids(null)).toEqual([1, 2, 3, 4]);
    const bySchedule = nextOrder(null, 'schedule');
    expect(ids(bySchedule)).toEqual([3, 2, 1, 4]);
    expect(ids(nextOrder(bySchedule, 'schedule'))).toEqual([4, 1, 2, 3]);
    expect(ids(nextOrder(bySchedule, 'facility'))).toEqual([4, 3, 2, 1]);
    expect(ids({ column: 'purpose', ascending: true })).toEqual([2, 3, 1, 4]);
  });
});
