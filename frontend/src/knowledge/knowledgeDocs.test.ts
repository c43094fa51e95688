import { beforeEach, describe, expect, it } from 'vitest';
import { addedOnThisComputer, localDocRecord, recordLocallyUploadedDoc, type KnowledgeItem } from './knowledgeDocs';

function doc(id: string, uploader?: string): KnowledgeItem {
  return { id, title: 't', source_type: 'text', markdown_content: '', created_at: '', user: uploader ? { name: uploader } : null };
}

beforeEach(() => localStorage.clear());

describe('which documents offer the to-do extraction', () => {
  it.each<[string, KnowledgeItem, string | undefined, boolean]>([
    ['recorded as added here', doc('srv-1', '박교사'), '김교사', true],
    ['queued offline', doc('srv-2', '나 (오프라인)'), '김교사', true],
    ['with a local id', doc('local-17', '박교사'), undefined, true],
    ['uploaded by the signed-in teacher', doc('srv-3', '김교사'), '김교사', true],
    ['from a colleague', doc('srv-4', '박교사'), '김교사', false],
    ['without uploader or signed-in name', doc('srv-5'), undefined, false],
    ['with an empty uploader name and no signed-in name', doc('srv-6', ''), '', false],
  ])('a document %s: %s', (_label, d, name, offered) => {
    recordLocallyUploadedDoc('srv-1');
    expect(addedOnThisComputer(d, name)).toBe(offered);
  });

  it('records an id once', () => {
    recordLocallyUploadedDoc('a');
    recordLocallyUploadedDoc('a');
    recordLocallyUploadedDoc('b');
    expect(localStorage.getItem('locally_uploaded_documents')).toBe('["a","b"]');
  });
});

describe('local document records', () => {
  it('give files a random part and texts none', () => {
    const now = new Date('2026-03-02T01:02:03.004Z');
    const fields = { title: 't', source_type: 'file', original_filename: 'a.pdf', markdown_content: 'm' };
    expect(localDocRecord(fields, true, now).id).toMatch(/^local-1772413323004-[0-9a-z]{5}$/);
    expect(localDocRecord(fields, false, now)).toEqual({
      id: 'local-1772413323004',
      school_id: '',
      ...fields,
      created_at: '2026-03-02T01:02:03.004Z',
      user: { name: '나 (오프라인)' },
    });
  });
});
