// @vitest-environment node
// A page's stylesheet styles only its own page: every selector begins with one of the root classes
// listed for its file below (the page's outermost element, and the outermost element of what it
// shows through a portal). What every page shares lives in ui/ and is not checked here.
import { describe, expect, it } from 'vitest';
import { pageStylesheets, readSelectors, readStylesheet, scopeViolations } from './stylesheetScope';

const kRoots: Record<string, readonly string[]> = {
  'ai/localAi.css': ['local-ai-card'],
  'ai/quota.css': ['quota-dialog'],
  'documents/converters.css': ['converter-page'],
  'documents/hwpAutoFill.css': ['hwpfill-page', 'hwpfill-overlay'],
  'knowledge/dashboard.css': ['kchat', 'docviewer-overlay'],
  'knowledge/knowledge.css': ['knowledge-page', 'knowledge-dialog', 'links-page'],
  'plugins/assignments.css': ['assignments-page', 'plugin-dialog', 'assessment-dialog', 'assignment-editor', 'reward-dialog', 'results-console'],
  'plugins/parentConsent.css': ['consent-backdrop', 'consent-notice'],
  'plugins/plugins.css': [
    'plugin-page', 'plugin-backdrop', 'plugin-dialog', 'assignment-editor', 'vote-form-dialog', 'tally-dialog', 'audience-picker',
    'inventory-history', 'facility-dialog', 'pc-form',
  ],
  'plugins/studentDevices.css': ['device-backdrop', 'device-card'],
  'plugins/studentWebLogin.css': ['student-login'],
  'records/attendance.css': ['attendance-page', 'attendance-dialog'],
  'records/counseling.css': ['counsel-page', 'neis-panel', 'neis-backdrop'],
  'records/opinion.css': ['opinion-page', 'records-dialog'],
  'records/records.css': ['records-page', 'records-dialog'],
  'records/studentmgmt.css': ['studentmgmt-page', 'studentmgmt-dialog'],
  'records/subjectLearning.css': ['records-page', 'subject-page', 'records-dialog'],
  'records/todo.css': ['todo-page', 'todo-dialog'],
  'session/personalScreens.css': ['login-container', 'ann-backdrop', 'wiz-backdrop', 'conn-banner', 'settings-page', 'profile-page'],
  // The form's pieces, wherever the form stands.
  'session/profileFields.css': [
    'pp-form', 'pp-required', 'pp-bad', 'pp-hint', 'pp-good', 'pp-message', 'pp-positions', 'pp-position', 'pp-two',
    'pp-school', 'pp-schools', 'pp-school-name', 'pp-school-where', 'pp-chosen', 'pp-consent', 'pp-link', 'pp-links', 'pp-code',
  ],
  'session/schoolLogin.css': ['login-container'],
  'shell/activitylog/activitylog.css': ['activitylog', 'activitylog-locked'],
  'shell/feedback/feedback.css': ['feedback'],
  'shell/lockScreen.css': ['lock-overlay'],
  'shell/settings/settings.css': ['settings-page'],
  // The frame's own sheet: the sign-in screens, the sidebar and the main column.
  'shell/styles.css': ['login-container', 'sidebar', 'app-container'],
  'velmora/editor/editor.css': ['vm-editor', 'vm-result-viewer', 'vm-dialog', 'vm-pad'],
  'velmora/list/list.css': ['velmora-page', 'vm-list', 'vm-recurring', 'vm-dialog', 'vm-picker', 'vm-status', 'vm-result-backdrop'],
  'velmora/velmora.css': ['velmora-page', 'velmora-modal', 'vm-dialog', 'vm-result-viewer'],
};

describe('stylesheet scope', () => {
  const sheets = pageStylesheets(__dirname);

  it('lists every page stylesheet, and only those that exist', () => {
    // A new sheet is given its root classes (or marked) here, so none goes unchecked unseen.
    expect(sheets).toEqual(Object.keys(kRoots).sort());
  });


  it.each(Object.entries(kRoots))('keeps %s to its root classes', (file, roots) => {
    const css = readStylesheet(__dirname, file);
    // A reader that found no rule would pass any sheet.
    expect(readSelectors(css).length).toBeGreaterThan(0);
    expect(scopeViolations(css, roots), file).toEqual([]);
  });


  it.each([
    ['a rule below the root', '.page .row { gap: 4px; }', []],
    ['the root with a modifier', '.page.is-wide, .page:hover { gap: 4px; }', []],
    ['print rules inside @media', '@media print {\n  .page .row { display: none; }\n}', []],
    ['commas inside :not()', '.page :not(.a, .b) { margin: 0; }', []],
    ['keyframes and comments with braces', '/* { body } */\n@keyframes turn { from { opacity: 0; } to { opacity: 1; } }', []],
    ['a bare element', 'button { margin: 0; }', ['1: button']],
    ['the whole window', 'html,\nbody { margin: 0; }', ['1: html', '2: body']],
    ['another page', '.page .row {}\n.other .row {}', ['2: .other .row']],
    ['a class that only starts like the root', '.page-head { margin: 0; }', ['1: .page-head']],
    ['an unscoped print rule', '@media print {\n  .row { display: none; }\n}', ['2: .row']],
    ['a list with one unscoped piece', '.page .a, .b { color: red; }', ['1: .b']],
    ['the root among the classes of the first compound', '.ui-backdrop.page { z-index: 2; }', []],
    ['choices that are all roots', ':is(.page, .page-dialog) .row { gap: 4px; }', []],
    ['a choice that is not', ':is(.page, .other) .row { gap: 4px; }', ['1: :is(.page, .other) .row']],
    ['the window while the page is shown', 'html:has(> body > .page),\nbody:has(> .page) > *:not(.page) { display: none; }', []],
    ['the window because of another page', 'body:has(.other) { overflow: auto; }', ['1: body:has(.other)']],
    ['a root only inside :not()', '.row:not(.page) { gap: 0; }', ['1: .row:not(.page)']],
    ['a brace inside a string', ".page .a::after { content: '}'; }\n#root { height: 100%; }", ['2: #root']],
  ])('reads %s', (_name, css, expected) => {
    expect(scopeViolations(css, ['page', 'page-dialog'])).toEqual(expected);
  });
});
