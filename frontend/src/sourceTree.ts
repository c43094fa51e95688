// The files below the sources whose names match, relative to them with forward slashes, for the
// checks that read the tree (imports across layers, stylesheet scopes).
import { readdirSync } from 'node:fs';
import { join, relative } from 'node:path';

export function filesBelow(srcRoot: string, name: RegExp): string[] {
  const out: string[] = [];
  const visit = (dir: string) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const path = join(dir, entry.name);
      if (entry.isDirectory()) visit(path);
      else if (name.test(entry.name)) out.push(relative(srcRoot, path).split('\\').join('/'));
    }
  };
  visit(srcRoot);
  return out;
}
