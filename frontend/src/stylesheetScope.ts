// Reads the selectors of the page stylesheets and names the ones that reach outside their page: a
// page's sheet may style only what sits below its own root classes. Run by its test, so a bare
// element, a `body` rule or a rule for another page's classes fails the suite.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { filesBelow } from './sourceTree';

export interface ScopedSelector {
  selector: string;
  line: number;
}

// At-rules whose block holds rules again; the others (keyframes, font faces) hold no selectors.
const kNesting = /^@(media|supports|container|layer|scope)\b/i;

// The comments blanked out with their line breaks kept, so lines still count from the file.
function withoutComments(text: string): string {
  return text.replace(/\/\*[\s\S]*?\*\//g, (comment) => comment.replace(/[^\n]/g, ' '));
}

// Where the quoted string starting at `at` ends (just past its closing quote).
function stringEnd(text: string, at: number): number {
  const quote = text[at];
  let i = at + 1;
  while (i < text.length && text[i] !== quote) i += text[i] === '\\' ? 2 : 1;
  return i + 1;
}

// Splits at the commas of the top level, leaving those inside :not(...), :is(...) or strings.
function splitList(prelude: string): string[] {
  const parts: string[] = [];
  let depth = 0;
  let start = 0;
  for (let i = 0; i < prelude.length; i++) {
    const c = prelude[i];
    if (c === '"' || c === "'") i = stringEnd(prelude, i) - 1;
    else if (c === '(' || c === '[') depth++;
    else if (c === ')' || c === ']') depth--;
    else if (c === ',' && depth === 0) {
      parts.push(prelude.slice(start, i));
      start = i + 1;
    }
  }
  parts.push(prelude.slice(start));
  return parts.map((p) => p.trim()).filter((p) => p !== '');
}

// Every selector of the sheet, at any depth of @media and its kin, with the line it starts on.
export function readSelectors(css: string): ScopedSelector[] {
  const text = withoutComments(css);
  const out: ScopedSelector[] = [];
  const lineAt = (offset: number) => text.slice(0, offset).split('\n').length;

  const walk = (from: number, to: number) => {
    let start = from;
    let i = from;
    while (i < to) {
      const c = text[i];
      if (c === '"' || c === "'") {
        i = stringEnd(text, i);
        continue;
      }
      if (c === ';') {
        start = ++i; // a statement such as @import
        continue;
      }
      if (c === '}') {
        start = ++i; // a stray close: nothing to read
        continue;
      }
      if (c !== '{') {
        i++;
        continue;
      }
      const open = i;
      let depth = 1;
      i++;
      while (i < to && depth > 0) {
        if (text[i] === '"' || text[i] === "'") {
          i = stringEnd(text, i);
          continue;
        }
        if (text[i] === '{') depth++;
        else if (text[i] === '}') depth--;
        i++;
      }
      const rawPrelude = text.slice(start, open);
      const prelude = rawPrelude.trim();
      const preludeAt = start + rawPrelude.length - rawPrelude.trimStart().length;
      if (kNesting.test(prelude)) walk(open + 1, i - 1);
      else if (prelude !== '' && !prelude.startsWith('@')) {
        // Each selector's line is where it stands in the prelude.
        let cursor = preludeAt;
        for (const selector of splitList(prelude)) {
          const found = text.indexOf(selector, cursor);
          const at = found >= 0 ? found : preludeAt;
          out.push({ selector: selector.replace(/\s+/g, ' '), line: lineAt(at) });
          if (found >= 0) cursor = found + selector.length;
        }
      }
      start = i;
    }
  };
  walk(0, text.length);
  return out;
}

// Where the parenthesis opened just before `at` closes.
function closingParen(text: string, at: number): number {
  let depth = 1;
  let i = at;
  for (; i < text.length && depth > 0; i++) {
    if (text[i] === '(') depth++;
    else if (text[i] === ')') depth--;
  }
  return i - 1;
}

// The selector's first compound (up to its first combinator), with what stands in parentheses
// left out, so `.a:not(.b .c)` gives `.a:not`.
function firstCompound(selector: string): string {
  let out = '';
  let depth = 0;
  for (const c of selector) {
    if (c === '(') depth++;
    else if (c === ')') depth--;
    else if (depth === 0) {
      if (/[\s>+~]/.test(c)) break;
      out += c;
    }
  }
  return out;
}

// A selector stays on its page when its first compound carries a root class; when it opens with
// :is(...), when every choice inside does; and when it styles the whole window (a print rule that
// hides everything else), when it does so only while the page's element is there.
function scopedBy(selector: string, roots: readonly string[]): boolean {
  const s = selector.trim();
  if (s.startsWith(':is(')) {
    const end = closingParen(s, 4);
    return splitList(s.slice(4, end)).every((choice) => scopedBy(choice, roots));
  }
  if (/^(html|body)(?![\w-])/.test(s)) {
    const at = s.indexOf(':has(');
    if (at < 0) return false;
    const argument = s.slice(at + 5, closingParen(s, at + 5));
    return scopedBy(argument.replace(/^(\s*(>|body)\s*)+/, ''), roots);
  }
  const compound = firstCompound(s);
  if (!compound.startsWith('.')) return false;
  return [...compound.matchAll(/\.([\w-]+)/g)].some((m) => roots.includes(m[1]));
}

// The selectors that do not begin with one of the root classes, as "line: selector".
export function scopeViolations(css: string, roots: readonly string[]): string[] {
  return readSelectors(css)
    .filter(({ selector }) => roots.length === 0 || !scopedBy(selector, roots))
    .map(({ selector, line }) => `${line}: ${selector}`);
}

// The page stylesheets below the sources, relative to them: every .css file outside ui/.
export function pageStylesheets(srcRoot: string): string[] {
  return filesBelow(srcRoot, /\.css$/)
    .filter((file) => !file.startsWith('ui/'))
    .sort();
}

export const readStylesheet = (srcRoot: string, file: string) => readFileSync(join(srcRoot, file), 'utf8');
