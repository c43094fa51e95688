// A resent copy's title: the old title without its earlier date mark or copy mark, then today's.
const kDateMark = /\s*\(\d{4}\.\d{2}\.\d{2} 발송\)$/;
const kCopyMark = /\s*\(복사본\)$/;

function twoDigits(n: number): string {
  return String(n).padStart(2, '0');
}

export function resendTitle(title: string, today: Date): string {
  const base = title.replace(kDateMark, '').replace(kCopyMark, '');
  const mark = `${today.getFullYear()}.${twoDigits(today.getMonth() + 1)}.${twoDigits(today.getDate())}`;
  return `${base} (${mark} 발송)`;
}
