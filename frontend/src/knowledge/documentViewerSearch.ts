// The search inside a shown document: the typed text matched literally, whatever its case.

export interface TextPiece {
  text: string;
  // The number of the occurrence this piece is, counting from 0; -1 between occurrences.
  occurrence: number;
}

const escapePattern = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

export function splitByOccurrences(text: string, query: string): TextPiece[] {
  if (query === '') return [{ text, occurrence: -1 }];
  const pieces: TextPiece[] = [];
  let from = 0;
  let count = 0;
  for (const match of text.matchAll(new RegExp(escapePattern(query), 'giu'))) {
    const at = match.index ?? 0;
    if (at > from) pieces.push({ text: text.slice(from, at), occurrence: -1 });
    pieces.push({ text: match[0], occurrence: count++ });
    from = at + match[0].length;
  }
  if (from < text.length || pieces.length === 0) pieces.push({ text: text.slice(from), occurrence: -1 });
  return pieces;
}

export const occurrenceCount = (pieces: TextPiece[]) => pieces.filter((p) => p.occurrence >= 0).length;

// "current / count", the current one counting from 1; "0 / 0" with none.
export function counterText(current: number, count: number): string {
  return count === 0 ? '0 / 0' : `${current + 1} / ${count}`;
}

export const nextOccurrence = (current: number, count: number) => (count === 0 ? 0 : (current + 1) % count);
