// Dates of the notes. A note stores its chosen day as UTC midnight; the form proposes the
// teacher's own local day (a note made at 08:00 in Korea is still today there).

function pad(n: number): string {
  return String(n).padStart(2, '0');
}

export function localDay(date: Date): string {
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

export function todayLocal(now: Date = new Date()): string {
  return localDay(now);
}

// "YYYY-MM-DD" as the stored form, UTC midnight with milliseconds.
export function storedDate(day: string): string {
  return `${day}T00:00:00.000Z`;
}

function parsed(text: string): Date | undefined {
  if (!text) return undefined;
  const d = new Date(text);
  return Number.isNaN(d.getTime()) ? undefined : d;
}

// The note's moment: its date, or its creation time when the date is empty.
function noteMoment(date: string, createdAt: string): Date | undefined {
  return parsed(date || createdAt);
}

// The form's day when changing a note: the UTC calendar date; today when nothing reads.
export function editDay(date: string, createdAt: string, now: Date = new Date()): string {
  const d = noteMoment(date, createdAt);
  return d ? d.toISOString().slice(0, 10) : todayLocal(now);
}

// The day the copy panel shows: the local calendar date.
export function copyDay(date: string, createdAt: string): string {
  const d = noteMoment(date, createdAt);
  return d ? localDay(d) : date || createdAt;
}

// The day on a note's card, in the Korean local form.
export function cardDay(date: string, createdAt: string): string {
  const d = noteMoment(date, createdAt);
  return d ? d.toLocaleDateString('ko-KR') : date;
}
