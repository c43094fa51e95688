// A server's date-time text as the teacher reads it (Korean local form); "" when it is no date.
const parsed = (text: unknown) => (typeof text === 'string' && text ? new Date(text) : null);

export function localDate(text: unknown): string {
  const d = parsed(text);
  return d && !Number.isNaN(d.getTime()) ? d.toLocaleDateString('ko-KR') : '';
}

export function localDateTime(text: unknown): string {
  const d = parsed(text);
  return d && !Number.isNaN(d.getTime()) ? d.toLocaleString('ko-KR') : '';
}
