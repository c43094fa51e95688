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

// An e-mail-like id (an at sign or a Latin letter) stays as typed without surrounding blanks;
// anything else is taken as a phone number.
export function formatLoginId(text: string): string {
  if (/[@A-Za-z]/.test(text)) return text.trim();
  return formatPhone(text);
}

export function isValidEmail(email: string): boolean {
  return /^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(email);
}

// Length in characters, not UTF-16 units.
export function charCount(text: string): number {
  return [...text].length;
}
