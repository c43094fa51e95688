// The HTML that text extraction hands back, as plain Markdown for the knowledge base.

// "&amp;" comes last so that an escaped entity ("&amp;lt;") stays text and never turns into a tag.
const kEntities: Array<[string, string]> = [
  ['&nbsp;', ' '],
  ['&lt;', '<'],
  ['&gt;', '>'],
  ['&quot;', '"'],
  ['&apos;', "'"],
  ['&#39;', "'"],
  ['&#8203;', ''],
];

function fromCodePoint(code: number, original: string): string {
  return Number.isInteger(code) && code >= 0 && code <= 0x10ffff ? String.fromCodePoint(code) : original;
}

export function htmlToMarkdownText(html: string): string {
  if (!html) return '';
  let text = html.replace(/\r\n?/g, '\n');
  for (const [entity, value] of kEntities) text = text.split(entity).join(value);
  text = text
    .replace(/&#(\d+);/g, (m, digits: string) => fromCodePoint(Number(digits), m))
    .replace(/&#x([0-9a-f]+);/gi, (m, hex: string) => fromCodePoint(parseInt(hex, 16), m))
    .split('&amp;')
    .join('&');
  text = text
    .replace(/<(b|strong)(?:\s[^>]*)?>([\s\S]*?)<\/\1\s*>/gi, '**$2**')
    .replace(/<(i|em)(?:\s[^>]*)?>([\s\S]*?)<\/\1\s*>/gi, '*$2*')
    .replace(/<code(?:\s[^>]*)?>([\s\S]*?)<\/code\s*>/gi, '`$1`')
    .replace(/<h([1-6])(?:\s[^>]*)?>/gi, (_m, level: string) => `\n${'#'.repeat(Number(level))} `)
    .replace(/<\/h[1-6]\s*>/gi, '\n')
    .replace(/<\/?(?:ul|ol)(?:\s[^>]*)?>/gi, '\n')
    .replace(/<br\s*\/?>/gi, '\n')
    .replace(/<\/(?:p|div|tr|section|article)\s*>/gi, '\n')
    .replace(/<li(?:\s[^>]*)?>/gi, '\n- ')
    .replace(/<\/li\s*>/gi, '')
    .replace(/<[^>]+>/g, '')
    .replace(/[ \t]+$/gm, '')
    .replace(/\n{3,}/g, '\n\n');
  return text.trim();
}
