// The recurring-send records kept in local storage. They are listed and can be cancelled; the
// page sends nothing at their times.
export type Recurrence = 'once' | 'daily' | 'weekly';

export interface RecurringSend {
  id: string;
  templateId: string;
  title: string;
  recurrenceType: 'daily' | 'weekly';
  nextSendTime: string;
}

export const kRecurringKey = 'local_recurring_velmoras';
const kDayMs = 24 * 60 * 60 * 1000;

// Daily: a day later. Weekly: the coming Monday at the same time of day (a Monday gives the next).
export function nextSendTime(type: 'daily' | 'weekly', now: Date): Date {
  if (type === 'daily') return new Date(now.getTime() + kDayMs);
  const weekday = now.getDay();
  const days = weekday === 0 ? 1 : 8 - weekday;
  const next = new Date(now);
  next.setDate(now.getDate() + days);
  return next;
}

export function recurrenceName(type: string): string {
  if (type === 'daily') return '매일';
  if (type === 'weekly') return '매주 월요일';
  return '정기';
}

export function readRecurring(): RecurringSend[] {
  try {
    const value = JSON.parse(localStorage.getItem(kRecurringKey) ?? '[]');
    return Array.isArray(value) ? value.filter((r) => r && typeof r === 'object') : [];
  } catch {
    return [];
  }
}

function writeRecurring(list: RecurringSend[]) {
  localStorage.setItem(kRecurringKey, JSON.stringify(list));
}

export function addRecurring(type: 'daily' | 'weekly', title: string, draftId: string | null, now: Date): RecurringSend {
  const record: RecurringSend = {
    id: `recur_${now.getTime()}`,
    templateId: draftId || `tpl_doc_${now.getTime()}`,
    title,
    recurrenceType: type,
    nextSendTime: nextSendTime(type, now).toISOString(),
  };
  writeRecurring([...readRecurring(), record]);
  return record;
}

export function cancelRecurring(id: string): RecurringSend[] {
  const rest = readRecurring().filter((r) => r.id !== id);
  writeRecurring(rest);
  return rest;
}
