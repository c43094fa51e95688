// Masking of personal data in what the activity log shows, exports and prints (never in what is stored).

export function maskName(name: string): string {
  const chars = Array.from(name);
  if (chars.length <= 1) return name;
  if (chars.length === 2) return chars[0] + '*';
  return chars[0] + '*'.repeat(chars.length - 2) + chars[chars.length - 1];
}

export function maskId(id: string): string {
  const chars = Array.from(id);
  if (chars.length === 0) return '';
  if (chars.length <= 4) return '****';
  return chars.slice(0, 2).join('') + '*'.repeat(chars.length - 4) + chars.slice(-2).join('');
}

const NAME_AFTER = '([가-힣]{2,4})(?![가-힣\\p{L}\\p{N}])';
const MOBILE = /\b(01\d)[-. ]?(\d{3,4})[-. ]?(\d{4})\b/g;
const LANDLINE = /\b(0[2-8]\d?)[-. ]?(\d{3,4})[-. ]?(\d{4})\b/g;
const EMAIL = /\b([A-Za-z0-9._%+-]{1,2})[A-Za-z0-9._%+-]*@([A-Za-z0-9.-]+\.[A-Za-z]{2,})\b/g;
const NUMBERED_NAME = new RegExp(`\\b(\\d+번\\s+)${NAME_AFTER}`, 'gu');
const STUDENT_NAME = new RegExp(`(?<![\\p{L}\\p{N}])(학생\\s+)${NAME_AFTER}`, 'gu');
const TEACHER_NAME = new RegExp(`(?<![\\p{L}\\p{N}])(교사\\s+)${NAME_AFTER}`, 'gu');

export function maskDetail(detail: string): string {
  return detail
    .replace(MOBILE, (_m, first: string, _mid: string, last: string) => `${first}-****-${last}`)
    .replace(LANDLINE, (_m, first: string, _mid: string, last: string) => `${first}-****-${last}`)
    .replace(EMAIL, (_m, head: string, domain: string) => `${head}***@${domain}`)
    .replace(NUMBERED_NAME, (_m, prefix: string, name: string) => prefix + maskName(name))
    .replace(STUDENT_NAME, (_m, prefix: string, name: string) => prefix + maskName(name))
    .replace(TEACHER_NAME, (_m, prefix: string, name: string) => prefix + maskName(name));
}
