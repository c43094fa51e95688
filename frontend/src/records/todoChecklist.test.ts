import { describe, expect, it } from 'vitest';
import {
  checklistProgress,
  keepListed,
  parseChecklist,
  serializeChecklist,
  todosFrom,
  toggleChecklistItem,
  type TodoItem,
} from './todoChecklist';

const steps = (...done: boolean[]) => done.map((d, i) => ({ text: `단계${i + 1}`, done: d }));

describe('checklist progress', () => {
  it.each([
    ['one of three', steps(true, false, false), { done: 1, total: 3, percent: 33 }],
    ['two of three', steps(true, true, false), { done: 2, total: 3, percent: 67 }],
    ['a half rounds up', steps(true, false, false, false, false, false, false, false), { done: 1, total: 8, percent: 13 }],
    ['an exact half', steps(true, false), { done: 1, total: 2, percent: 50 }],
    ['one of forty', Array.from({ length: 40 }, (_, i) => ({ text: '', done: i === 0 })), { done: 1, total: 40, percent: 3 }],
    ['all done', steps(true, true), { done: 2, total: 2, percent: 100 }],
    ['none', [], { done: 0, total: 0, percent: 0 }],
  ])('%s', (_label, items, expected) => {
    expect(checklistProgress(items)).toEqual(expected);
  });
});

describe('checklist text', () => {
  it.each([
    ['empty text', '', []],
    ['the page add', '[]', []],
    ['not JSON', '{체크', []],
    ['an object, not a list', '{"text":"a","done":true}', []],
    ['JSON null', 'null', []],
    [
      'items with odd members',
      '[{"text":"가","done":true},{"text":"나","done":"true"},{"done":true},"문자열",null,[1]]',
      [
        { text: '가', done: true },
        { text: '나', done: false },
        { text: '', done: true },
      ],
    ],
  ])('%s', (_label, text, expected) => {
    expect(parseChecklist(text)).toEqual(expected);
  });

  it('ticks one item and writes the list back with its keys in order', () => {
    const parsed = parseChecklist('[{"done":false,"text":"안내문 배부","extra":1},{"text":"회신 취합","done":true}]');
    const ticked = toggleChecklistItem(parsed, 0);
    expect(serializeChecklist(ticked)).toBe('[{"text":"안내문 배부","done":true},{"text":"회신 취합","done":true}]');
    expect(parsed[0].done).toBe(false); // the list it was given stays as it was
    expect(serializeChecklist(toggleChecklistItem(ticked, 1))).toBe(
      '[{"text":"안내문 배부","done":true},{"text":"회신 취합","done":false}]',
    );
  });
});

describe('listed items', () => {
  const item = (id: string): TodoItem => ({
    id,
    title: id,
    description: '',
    scope: 'personal',
    priority: 0,
    is_completed: false,
    created_at: '2026-03-01T00:00:00Z',
    checklist: '',
  });

  it('treats null and other non-lists as no items', () => {
    expect(todosFrom(null)).toEqual([]);
    expect(todosFrom(undefined)).toEqual([]);
    expect(todosFrom('[]')).toEqual([]);
    expect(todosFrom([item('a')])).toEqual([item('a')]);
  });

  it('drops from the selection the ids no longer listed', () => {
    expect([...keepListed(new Set(['a', 'b', 'c']), [item('c'), item('a'), item('d')])]).toEqual(['a', 'c']);
    expect(keepListed(new Set(['a']), []).size).toBe(0);
  });
});
