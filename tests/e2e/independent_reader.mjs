// Readings of binary HWP documents by the independent reader (@ohah/hwpjs), for tests to hold
// ours to.
import { toJson } from '@ohah/hwpjs';

// Calls `visit` with every object of the reader's JSON of the document, depth first.
export function everyObject(bytes, visit) {
  const walk = (v) => {
    if (Array.isArray(v)) return v.forEach(walk);
    if (!v || typeof v !== 'object') return;
    visit(v);
    Object.values(v).forEach(walk);
  };
  walk(JSON.parse(toJson(bytes)));
}

// Every paragraph text the reader finds, cells and fields included, and every equation's script.
export function independentTexts(bytes) {
  const texts = [];
  everyObject(bytes, (v) => {
    if (v.type === 'para_text' && typeof v.text === 'string') texts.push(v.text);
    if (v.eqedit) texts.push(v.eqedit.script);
  });
  return texts;
}
