import { afterEach, describe, expect, it } from 'vitest';
import { addRecurring, cancelRecurring, nextSendTime, readRecurring } from './recurrence';

describe('recurring sends', () => {
  afterEach(() => localStorage.clear());

  it.each([
    ['a Wednesday', '2026-12-16T14:30:00', '2026-12-21T14:30:00'],
    ['a Monday', '2026-12-14T09:05:00', '2026-12-21T09:05:00'],
    ['a Sunday', '2026-12-20T23:10:00', '2026-12-21T23:10:00'],
    ['a Saturday', '2026-12-19T08:00:00', '2026-12-21T08:00:00'],
  ])('weekly from %s is the coming Monday at the same time', (_name, from, expected) => {
    expect(nextSendTime('weekly', new Date(from))).toEqual(new Date(expected));
  });

  it('daily is one day later; records are appended and cancelled by id', () => {
    const now = new Date('2026-12-16T14:30:00');
    expect(nextSendTime('daily', now)).toEqual(new Date('2026-12-17T14:30:00'));
    const first = addRecurring('daily', '출석 확인', 'draft-9', now);
    const second = addRecurring('weekly', '주간 점검', null, new Date(now.getTime() + 1));
    expect(first).toMatchObject({ id: `recur_${now.getTime()}`, templateId: 'draft-9', recurrenceType: 'daily' });
    expect(second.templateId).toBe(`tpl_doc_${now.getTime() + 1}`);
    expect(readRecurring().map((r) => r.title)).toEqual(['출석 확인', '주간 점검']);
    expect(cancelRecurring(first.id).map((r) => r.id)).toEqual([second.id]);
    expect(readRecurring()).toHaveLength(1);
  });

  it('reads unreadable storage as no records', () => {
    localStorage.setItem('local_recurring_velmoras', '{');
    expect(readRecurring()).toEqual([]);
  });
});
