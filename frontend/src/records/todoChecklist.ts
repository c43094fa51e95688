// The todo list's pure parts: an item as the back end lists it, its checklist and its progress.

import type { TodoItem } from '../bridge/operations.gen';

export type { TodoItem };

export interface ChecklistItem {
  text: string;
  done: boolean;
}

export interface Progress {
  done: number;
  total: number;
  percent: number;
}

// `GetTodos` answers JSON null when nothing matches.
export function todosFrom(result: unknown): TodoItem[] {
  return Array.isArray(result) ? (result as TodoItem[]) : [];
}

// An empty text, text that is not JSON or JSON that is not a list gives no items.
export function parseChecklist(text: string | null | undefined): ChecklistItem[] {
  if (!text) return [];
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return [];
  }
  if (!Array.isArray(parsed)) return [];
  return parsed
    .filter((e): e is Record<string, unknown> => typeof e === 'object' && e !== null && !Array.isArray(e))
    .map((e) => ({ text: typeof e.text === 'string' ? e.text : '', done: e.done === true }));
}

// Keys in the order the back end and the todo extraction write them.
export function serializeChecklist(items: ChecklistItem[]): string {
  return JSON.stringify(items.map(({ text, done }) => ({ text, done })));
}

export function toggleChecklistItem(items: ChecklistItem[], index: number): ChecklistItem[] {
  return items.map((item, i) => (i === index ? { ...item, done: !item.done } : item));
}

// Percent rounded to the nearest whole number, halves up, in integers so no float edge decides it.
export function checklistProgress(items: ChecklistItem[]): Progress {
  const total = items.length;
  const done = items.filter((i) => i.done).length;
  const percent = total === 0 ? 0 : Math.floor((200 * done + total) / (2 * total));
  return { done, total, percent };
}

// The selection keeps only ids still listed.
export function keepListed(selected: ReadonlySet<string>, items: TodoItem[]): Set<string> {
  const listed = new Set(items.map((i) => i.id));
  return new Set([...selected].filter((id) => listed.has(id)));
}
