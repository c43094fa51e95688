// The attachment block that follows a note's text in its stored content: a fixed head, then one
// Markdown-like link line per file.

export interface Attachment {
  name: string;
  url: string;
}

export const kAttachmentHead = '\n\n📎 첨부파일:\n';

// A file's name may hold "](" itself, an address never does: the address runs from the line's last
// "](" to the closing ")", so a stored note reads back whole.
const kLinkLine = /-\s*\[(.+)\]\((.+)\)/;
const kImageEnding = /\.(jpe?g|png|gif|webp)$/i;

export function joinContent(text: string, attachments: readonly Attachment[]): string {
  if (attachments.length === 0) return text;
  return text + kAttachmentHead + attachments.map((a) => `- [${a.name}](${a.url})`).join('\n');
}

// Splits at the first head; lines after it that hold no link are ignored.
export function splitContent(content: string): { text: string; attachments: Attachment[] } {
  const at = content.indexOf(kAttachmentHead);
  if (at < 0) return { text: content, attachments: [] };
  const attachments: Attachment[] = [];
  for (const line of content.slice(at + kAttachmentHead.length).split('\n')) {
    const m = kLinkLine.exec(line);
    if (m) attachments.push({ name: m[1], url: m[2] });
  }
  return { text: content.slice(0, at), attachments };
}

// Only web addresses open from a note: a stored text may carry any link, and a javascript: or
// file: address must never run or open from the page.
export function openableAddress(url: string): string | undefined {
  try {
    const parsed = new URL(url);
    return parsed.protocol === 'http:' || parsed.protocol === 'https:' ? parsed.href : undefined;
  } catch {
    return undefined;
  }
}

export function isImageAddress(url: string): boolean {
  return kImageEnding.test(url);
}
