import { beforeEach, describe, expect, it } from 'vitest';
import { deleteTemplate, kTemplatesKey, loadTemplates, openTemplate, saveTemplate, templateFieldCount } from './templates';
import type { VelmoraField } from './draftTypes';

const field = (id: string): VelmoraField => ({ id, type: 'signature', x: 10, y: 10, width: 200, height: 50, label: '' });

beforeEach(() => localStorage.clear());

describe('templates', () => {
  it('saves, lists, opens and deletes in the order saved', () => {
    saveTemplate('가정통신문', [field('META_OPTIONS'), field('field_1')], ['sqlite:doc_1_a:0'], '["data:image/webp;base64,AA"]', 111);
    saveTemplate('동의서', [], [], null, 222);
    const list = loadTemplates();
    expect(list.map((t) => [t.id, t.title])).toEqual([
      ['tpl_111', '[템플릿] 가정통신문'],
      ['tpl_222', '[템플릿] 동의서'],
    ]);
    expect(templateFieldCount(list[0])).toBe(1);
    expect(list[1].serverBgUrl).toBe('[]');

    const opened = openTemplate(list[0]);
    expect(opened).toEqual({
      title: '가정통신문',
      fields: [field('META_OPTIONS'), field('field_1')],
      pageImages: ['sqlite:doc_1_a:0'],
      backgroundUrl: 'sqlite:doc_1_a:0',
      serverBgUrl: '["data:image/webp;base64,AA"]',
    });
    expect(openTemplate(list[1]).serverBgUrl).toBeNull();

    deleteTemplate('tpl_111');
    expect(loadTemplates().map((t) => t.id)).toEqual(['tpl_222']);
  });

  it('refuses a template whose texts do not parse, and reads a broken store as empty', () => {
    expect(() => openTemplate({ id: 't', title: '[템플릿] x', fields: '{oops', pageImages: '[]', serverBgUrl: '[]' })).toThrow();
    localStorage.setItem(kTemplatesKey, 'not json');
    expect(loadTemplates()).toEqual([]);
  });
});
