// Reads the relative imports of the UI's sources and names the ones that cross its layers the
// wrong way. Run by its test, so a borrowed helper or a page importing the frame fails the suite.
import { readFileSync } from 'node:fs';
import { dirname, join, normalize } from 'node:path';
import { filesBelow } from './sourceTree';

export interface ImportEdge {
  from: string; // the importing file, relative to src/
  to: string; // the imported module, relative to src/, without extension
}

const kSubsystems = new Set(['records', 'documents', 'knowledge', 'velmora', 'plugins', 'ai', 'session']);

// What a subsystem may take from another: the request module, the AI request helpers, and the two
// dialogs the student management page hosts.
const kShared = new Set(['session/api', 'ai/modelRouting', 'ai/noLocalModelNotice']);
const kHosted: Record<string, string[]> = {
  'records/StudentManagementPage': ['plugins/ParentConsentNotice', 'plugins/StudentDeviceDialog'],
};

const kSpecifier = /(?:\bfrom\s*|\bimport\s*\(?\s*|\bvi\.mock\(\s*)(['"])(\.{1,2}\/[^'"\n]+)\1/g;

export function readImports(srcRoot: string): ImportEdge[] {
  const edges: ImportEdge[] = [];
  for (const from of filesBelow(srcRoot, /\.(ts|tsx)$/)) {
    const text = readFileSync(join(srcRoot, from), 'utf8');
    for (const match of text.matchAll(kSpecifier)) {
      const to = normalize(join(dirname(from), match[2])).split('\\').join('/').replace(/\.(tsx?|css)$/, '');
      edges.push({ from, to });
    }
  }
  return edges;
}

const top = (path: string) => path.split('/')[0];
const withoutExtension = (path: string) => path.replace(/\.(tsx?|css)$/, '');

// Shell's own pages (settings, feedback, activity log) sit in folders of their own below the frame.
const isFramePage = (path: string) => top(path) === 'shell' && path.split('/').length > 2;
const isFrame = (path: string) => top(path) === 'shell' && !isFramePage(path);

function allowed({ from, to }: ImportEdge): boolean {
  const a = top(from);
  const b = top(to);
  if (b === 'bridge' || a === 'testing' || b === 'testing') return true;
  if (!from.includes('/')) return true; // the entry and the files beside it
  if (isFrame(from)) return true;
  if (b === 'shell') {
    // a frame page may use its own folder and the frame's calls, never the frame or another frame page
    return isFramePage(from) && (to === 'shell/calls' || to.split('/')[1] === from.split('/')[1]);
  }
  if (a === 'ui') return b === 'ui';
  if (b === 'ui' || a === b) return true;
  if (isFramePage(from)) return true;
  if (kSubsystems.has(a)) {
    return kShared.has(to) || (kHosted[withoutExtension(from)] ?? []).includes(to);
  }
  return false;
}

export function importViolations(edges: ImportEdge[]): string[] {
  return edges.filter((e) => !allowed(e)).map((e) => `${e.from} -> ${e.to}`);
}

// The names of the bound object a file imports from the bridge: only a folder's calls module, ui/
// and the tests' fakes call operations.
export interface OperationImport {
  from: string;
  name: string;
}

const kOperationNames = new Set(['App', 'invoke', 'bound']);
const kNamedImport = /\bimport\s*(?:type\s*)?\{([^}]*)\}\s*from\s*(['"])(\.{1,2}\/[^'"\n]+)\2/g;


export function readOperationImports(srcRoot: string): OperationImport[] {
  const found: OperationImport[] = [];
  for (const from of filesBelow(srcRoot, /\.(ts|tsx)$/)) {
    const text = readFileSync(join(srcRoot, from), 'utf8');
    for (const match of text.matchAll(kNamedImport)) {
      const to = normalize(join(dirname(from), match[3])).split('\\').join('/').replace(/\/index$/, '');
      const names = match[1].split(',').map((n) => n.trim().replace(/^type\s+/, '').split(/\s+as\s+/)[0]);
      for (const name of names) {
        if ((to === 'bridge' && kOperationNames.has(name))) {
          found.push({ from, name });
        }
      }
    }
  }
  return found;
}

function mayCallOperations(from: string): boolean {
  const a = top(from);
  if (a === 'bridge' || a === 'ui' || a === 'testing') return true;
  if (/\.test\.tsx?$/.test(from)) return true; // a test installs its fake bound object
  return /^[a-z]+\/calls\.ts$/.test(from);
}

export function operationImportViolations(imports: OperationImport[]): string[] {
  return imports.filter((i) => !mayCallOperations(i.from)).map((i) => `${i.from} imports ${i.name}`);
}

// A record of the back end declared again on the page, by the name the contract gives it: the
// page then type-checks against its own copy, which a renamed key on the back end does not
// reach. Pages import the generated record (Partial<...> where they are looser).
export interface RecordCopy {
  file: string;
  name: string;
}

const kContract = 'bridge/operations.gen.ts';
const kGeneratedRecord = /^export interface (\w+) \{/gm;
const kLocalDeclaration = /^\s*(?:export\s+)?(?:interface|type)\s+(\w+)\b(?!\s*[,}])/gm;

export function contractRecordNames(srcRoot: string): Set<string> {
  const text = readFileSync(join(srcRoot, kContract), 'utf8');
  return new Set([...text.matchAll(kGeneratedRecord)].map((m) => m[1]).filter((n) => n !== 'Operations' && n !== 'Events'));
}

export function localRecordCopies(srcRoot: string, files: Record<string, string> | null = null): RecordCopy[] {
  const names = contractRecordNames(srcRoot);
  const sources =
    files ??
    Object.fromEntries(
      filesBelow(srcRoot, /\.(ts|tsx)$/)
        .filter((f) => f !== kContract)
        .map((f) => [f, readFileSync(join(srcRoot, f), 'utf8')]),
    );
  const copies: RecordCopy[] = [];
  for (const [file, text] of Object.entries(sources)) {
    for (const match of text.matchAll(kLocalDeclaration)) {
      if (names.has(match[1])) copies.push({ file, name: match[1] });
    }
  }
  return copies;
}
