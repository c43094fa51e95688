// Text helpers of the school sign-in and sign-up forms.

// Groups the digits of a telephone number with hyphens; later digits are dropped.
export function formatPhone(text: string): string {
  const d = text.replace(/\D/g, '');
  if (!d) return '';
  if (d.startsWith('02')) {
    if (d.length <= 2) return d;
    if (d.length <= 5) return `02-${d.slice(2)}`;
    if (d.length <= 9) return `02-${d.slice(2, 5)}-${d.slice(5)}`;
    return `02-${d.slice(2, 6)}-${d.slice(6, 10)}`;
  }
  if (d.length <= 3) return d;
  if (d.length <= 7) return `${d.slice(0, 3)}-${d.slice(3)}`;
  return `${d.slice(0, 3)}-${d.slice(3, 7)}-${d.slice(7, 11)}`;
}

// A phone number in the making: digits with hyphens or blanks between them, nothing else.
function isPhoneInMaking(text: string): boolean {
  return /^[\d\s-]*$/.test(text);
}

// Only a phone number in the making is grouped; an identifier with any other character (an
// e-mail address, a name) stays as typed without surrounding blanks.
export function formatLoginId(text: string): string {
  return isPhoneInMaking(text) ? formatPhone(text) : text.trim();
}

// The login field formats on every keystroke, so "2024" already shows as "202-4" when the "k" of
// "2024kim@…" arrives. Once the text stops being a phone number, the hyphens that the grouping put
// into the earlier text are taken out again; what was just typed or pasted stays untouched.
export function retypeLoginId(shown: string, next: string): string {
  if (isPhoneInMaking(next) || !isPhoneInMaking(shown)) return formatLoginId(next);
  const limit = Math.min(shown.length, next.length);
  let head = 0;
  while (head < limit && shown[head] === next[head]) head++;
  let tail = 0;
  while (tail < limit - head && shown[shown.length - 1 - tail] === next[next.length - 1 - tail]) tail++;
  const unhyphen = (part: string) => part.replace(/-/g, '');
  const typed = next.slice(head, next.length - tail);
  return (unhyphen(next.slice(0, head)) + typed + unhyphen(next.slice(next.length - tail))).trim();
}

export function isValidEmail(email: string): boolean {
  return /^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(email);
}

// Length in characters, not UTF-16 units.
export function charCount(text: string): number {
  return [...text].length;
}
