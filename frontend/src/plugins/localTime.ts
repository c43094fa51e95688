// Date-time texts of the plug-in pages: the local minute of a date-time field, and what the school
// server is sent (UTC with milliseconds and "Z").

const pad = (n: number) => String(n).padStart(2, '0');

// The value of an <input type="datetime-local"> for a moment, to the minute.
export function toLocalField(moment: Date): string {
  return `${moment.getFullYear()}-${pad(moment.getMonth() + 1)}-${pad(moment.getDate())}T${pad(moment.getHours())}:${pad(moment.getMinutes())}`;
}

// A field's value read as local time; null when it holds no complete date and time.
export function fromLocalField(value: string): Date | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})/.exec(value);
  if (!m) return null;
  const moment = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]), Number(m[4]), Number(m[5]));
  return Number.isNaN(moment.getTime()) ? null : moment;
}

// The same local time of day, `days` calendar days later.
export function plusDays(moment: Date, days: number): Date {
  const later = new Date(moment.getTime());
  later.setDate(later.getDate() + days);
  return later;
}
