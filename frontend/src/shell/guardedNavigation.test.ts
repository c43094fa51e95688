import { describe, expect, it, vi } from 'vitest';
import { guardedNavigate, kEmptyRoster, kLeaveWhileGenerating, type NavigationDeps } from './guardedNavigation';

interface Case {
  label: string;
  page: string;
  generating?: boolean;
  agree?: boolean;
  checkDue?: boolean;
  roster?: unknown; // the answer of GetLocalStudents, or an Error to reject with
  opened: string | null;
  cancelled?: boolean;
  checkFor?: string;
  toast?: string;
  rosterAsked?: boolean;
}

const one = JSON.stringify([{ id: 's1', name: '김하늘' }]);

const cases: Case[] = [
  { label: 'a plain page opens', page: 'todo', opened: 'todo', rosterAsked: false },
  { label: 'leaving a streaming answer with consent cancels it', page: 'todo', generating: true, agree: true, opened: 'todo', cancelled: true },
  { label: 'declining keeps the page and the stream', page: 'todo', generating: true, agree: false, opened: null, cancelled: false },
  { label: 'a due password check stops before the page', page: 'attendance', checkDue: true, opened: null, checkFor: 'attendance', rosterAsked: false },
  { label: 'a due check is not asked for pages without student data', page: 'knowledge', checkDue: true, opened: 'knowledge' },
  { label: 'an empty roster sends the teacher to student management', page: 'attendance', roster: '[]', opened: 'studentmgmt', toast: kEmptyRoster },
  { label: 'a roster answer of null counts as empty', page: 'counseling', roster: 'null', opened: 'studentmgmt', toast: kEmptyRoster },
  { label: 'a roster as a list is taken too', page: 'liferecord', roster: [], opened: 'studentmgmt', toast: kEmptyRoster },
  { label: 'a filled roster opens the page', page: 'behavior-opinion', roster: one, opened: 'behavior-opinion' },
  { label: 'a failing roster call still opens the page', page: 'curriculum', roster: new Error('db'), opened: 'curriculum' },
  { label: 'an unreadable roster still opens the page', page: 'subject-learning', roster: '{oops', opened: 'subject-learning' },
  { label: 'student management needs the check but no roster', page: 'studentmgmt', opened: 'studentmgmt', rosterAsked: false },
  { label: 'the plan page needs no roster', page: 'performance-plan', opened: 'performance-plan', rosterAsked: false },
  { label: 'consent, then a due check', page: 'counseling', generating: true, agree: true, checkDue: true, opened: null, cancelled: true, checkFor: 'counseling' },
];

describe('guarded navigation', () => {
  it.each(cases)('$label', async (c) => {
    const state = { generating: c.generating ?? false };
    const deps: NavigationDeps = {
      isAIGenerating: () => state.generating,
      clearAIGenerating: vi.fn(() => {
        state.generating = false;
      }),
      confirm: vi.fn(() => c.agree ?? false),
      cancelAIGenerate: vi.fn(),
      accessCheckDue: () => c.checkDue ?? false,
      requestAccessCheck: vi.fn(),
      loadStudents: vi.fn(async () => {
        if (c.roster instanceof Error) throw c.roster;
        return c.roster ?? one;
      }),
      showError: vi.fn(),
      open: vi.fn(),
    };
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    await guardedNavigate(c.page, deps);
    log.mockRestore();

    if (c.opened) expect(deps.open).toHaveBeenCalledExactlyOnceWith(c.opened);
    else expect(deps.open).not.toHaveBeenCalled();
    if (c.generating) expect(deps.confirm).toHaveBeenCalledWith(kLeaveWhileGenerating);
    else expect(deps.confirm).not.toHaveBeenCalled();
    expect(vi.mocked(deps.cancelAIGenerate).mock.calls.length > 0).toBe(c.cancelled ?? false);
    expect(state.generating).toBe(c.generating === true && !c.cancelled);
    if (c.checkFor) expect(deps.requestAccessCheck).toHaveBeenCalledWith(c.checkFor);
    else expect(deps.requestAccessCheck).not.toHaveBeenCalled();
    if (c.toast) expect(deps.showError).toHaveBeenCalledWith(c.toast);
    else expect(deps.showError).not.toHaveBeenCalled();
    if (c.rosterAsked === false) expect(deps.loadStudents).not.toHaveBeenCalled();
  });
});
