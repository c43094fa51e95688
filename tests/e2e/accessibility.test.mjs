// One accessibility pass over the whole frame in Chromium, at 1280 x 800 and at 640 x 400 CSS px
// (device scale 2, as 200 % zoom lays out): the mode choice, the sign-in with its error, the
// password check, every page of the menu and the dialogs its buttons open, with a roster of 25, an
// announcement at sign-in, a chosen vote option with a pupil's submission, a knowledge document, a
// facility with a pending request, an item to lend, a signing template and a form to auto-fill,
// an earlier answer that names that document, a registered signature and stamp, and an assessment
// handed in by one pupil on the student web service; the opinion page's NEIS clipboard mode and
// the quota notice over the auto-fill's busy layer.
// Each screen passes axe-core's WCAG 2.1 A/AA rules without a serious finding or a contrast axe
// cannot decide; in the small window every control of a dialog can be brought into view and
// pressed at its centre, no list in a dialog scrolls within less than 60 px, and no page splits a
// Korean word across lines; every page opens at its top after a scrolled one; every dialog keeps
// Tab inside and gives the focus back to its opener whichever way it closes.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { axeFindings } from './axe_scan.mjs';
import { callFromPage, makeProfile, startProgram, tearDown } from './harness.mjs';
import { knowledgeAndLinkRoutes, startFakeSchoolServer } from './fake_school_server.mjs';
import { paragraph, zip } from './hwpx_document.mjs';
import { startFakeSyncServer } from './fake_sync_server.mjs';
import { fakePlugins } from './fake_plugins.mjs';
import { fakeVelmora } from './fake_velmora.mjs';
import { kLumetHost, lumetBrowser, startFakeLumet } from './fake_lumet.mjs';

const repo = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const kSchoolHost = '127.0.9.1';
const kSyncHost = '127.0.9.2';
const kLumetAddress = '127.0.9.3';
const kTeacher = { id: 'a11y@school.test', password: 'pw-a11y-1' };
const shots = process.env.KESTROWAN_SCREENSHOTS;

// Every page of the page table, read from the table itself so a new page joins the pass: each
// with a menu item, then the two pages of the sidebar's foot; the personal mode's are those the
// table offers there, itself or through a shared set of marks.
function readPageTable() {
  const text = readFileSync(join(repo, 'frontend/src/shell/pageTable.ts'), 'utf8');
  const sets = Object.fromEntries([...text.matchAll(/const (\w+) = \{([^}]*)\}/g)].map((m) => [m[1], /\bpersonal: true/.test(m[2])]));
  const table = text.slice(text.indexOf('PAGE_TABLE = {'), text.indexOf('} as const satisfies'));
  const starts = [...table.matchAll(/^ {2}'?([\w-]+)'?: \{/gm)];
  const pages = starts.map((m, i) => {
    const body = table.slice(m.index, starts[i + 1]?.index);
    const personal = /\bpersonal: true/.test(body) || [...body.matchAll(/\.\.\.(\w+)/g)].some((spread) => sets[spread[1]]);
    return { id: m[1], menu: /\bmenu: \{/.test(body), personal };
  });
  // A table written another way must stop the pass, not shrink it to nothing.
  if (!pages.some((p) => p.menu && p.personal)) throw new Error('frontend/src/shell/pageTable.ts: no menu page read');
  return pages;
}
const kPageTable = readPageTable();
const kPages = [...kPageTable.filter((p) => p.menu).map((p) => p.id), 'settings', 'profile'];
const kPersonalIds = new Set(kPageTable.filter((p) => p.personal).map((p) => p.id));
const kPersonalPages = kPages.filter((id) => kPersonalIds.has(id));
const kLongPage = 'behavior-opinion';
const kPersonal = { mail: 'lee@a11y.test', password: 'pw-a11y-personal-1' };
const kKnowledgeTitle = '급식 지도 안내';
const kAssessmentTitle = '광합성 단원 평가';
const kBlankPage = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAAAAAA6fptVAAAACklEQVR4nGP4DwABAQEAsTj2FAAAAABJRU5ErkJggg==';

const kRoster = Array.from({ length: 25 }, (_, i) => ({
  id: `a11y-${i + 1}`,
  name: `학생${String(i + 1).padStart(2, '0')}`,
  role: 'student',
  grade: 3,
  class_num: 2,
  number: i + 1,
  gender: i % 2 ? '남' : '여',
  is_active: true,
}));

// The dialogs each page opens: the opener's accessible name, the button that ends the dialog
// without saving (its main way out besides Escape and the close mark), and what the dialog shows
// once it is in the state scanned. `roster` marks those that need the class of 25, which the
// personal account (no class of its own) does not list; `only` names the one mode that offers it.
const kDialogs = {
  studentmgmt: [
    { opener: '학생 1명 추가', close: '취소', roster: true },
    // Ticking a student opens the edit dialog; once closed, "수정" opens it again.
    { opener: '수정', close: '취소', roster: true, prepare: tickFirstStudent },
    { opener: '동의 안내장 (QR)', close: '닫기', roster: true },
    // The cloud refuses the device session: the shared error box shows.
    { opener: '학생 기기 등록', close: null, shows: '.ui-error', roster: true },
  ],
  todo: [
    { opener: '+ 새 할 일 추가', close: '취소' },
    // The task put in before the pass; its close mark is a plain icon button of its own.
    { opener: '상담 준비', close: '닫기', mark: '.todo-detail-x', only: 'school' },
  ],
  attendance: [{ opener: '출결 등록', close: '취소' }],
  liferecord: [{ opener: '📋 나이스 클립보드 OFF', close: '나이스 클립보드 끄기 (OFF)' }],
  'subject-learning': [{ opener: 'DB에서 불러오기', close: '취소' }],
  // A sent document one student has signed, so its status lists a result to open.
  velmora: [
    { opener: '진행현황 보기', close: null, only: 'school' },
    { within: '진행현황 보기', opener: '결과 확인', replaces: '현장체험학습 동의서 - 결과 확인', close: null, only: 'school' },
    // With one registered already, each lists it above the pad.
    { opener: '서명 등록', close: '닫기', only: 'school' },
    { opener: '도장 등록', close: '닫기', only: 'school' },
  ],
  'performance-plan': [{ opener: '타학교 평가지 클론/검색', close: null }],
  'behavior-opinion': [{ opener: '작성 히스토리', close: null, roster: true }],
  assignment: [{ opener: '새 과제 만들기', close: null, only: 'school' }],
  assessment: [{ opener: '새 평가 배포', close: null, only: 'school' }],
  classmgmt: [{ opener: '새 세션 생성', close: null }],
  schoolsupplies: [{ opener: '새 물품 등록', close: null }],
  schoolevents: [{ opener: '새 투표/설문 개설', close: null, only: 'school' }],
  settings: [
    { opener: '공지사항 다시 보기', close: '확인' },
    { opener: '시작하기 →', close: null, only: 'personal' },
  ],
  // The school's knowledge documents: one stored text.
  knowledge: [
    { opener: kKnowledgeTitle, close: '닫기', only: 'school' },
    { opener: '삭제', close: '취소', only: 'school' },
  ],
  // An earlier answer on the dashboard, with the knowledge document as its reference.
  dashboard: [{ opener: '문서 보기', close: null, mark: '.docviewer-close', prepare: showReferences }],
  linker: [{ opener: '+ 새 링크 추가', close: '취소', only: 'school' }],
  hwpautofill: [
    // A template of one field: each auto-complete writes it, so the template is chosen again before each.
    { opener: '문서 전체 자동 완성', close: '조금 더 수정하기', only: 'school', prepare: loadAutofillTemplate, again: loadAutofillTemplate },
  ],
  pcinfo: [{ opener: '자산 등록하기', close: '취소' }],
  gatong: [{ opener: '+ 새 가정통신문 작성', close: '취소' }],
  'student-alert': [{ opener: '+ 긴급/공지 알림톡 발송', close: '취소' }],
  // One facility with a pending request for it.
  resourcemgmt: [
    { opener: '시설 등록', close: '취소' },
    { opener: '예약 및 사용 협조 받기', close: '취소' },
    { opener: /^과학실/, close: '닫기' },
    { opener: /^새로운 특별실 예약 협조 요청이 있습니다/, close: null },
  ],
  schooladmin: [{ opener: '업무 인계하기', close: '취소' }],
};

// Pages whose dialogs come after those above: a first dialog that needs the page in a state of
// its own, and dialogs opened from inside another.
const kMoreDialogs = {
  schoolsupplies: [
    { opener: '내역 보기', close: null },
    { opener: '대여하기', close: '취소' },
  ],
  peequipment: [
    { opener: '새 물품 등록', close: null },
    { opener: '내역 보기', close: null },
    { opener: '대여하기', close: '취소' },
  ],
  assignment: [{ opener: '보상하기', close: '취소', only: 'school' }],
  assessment: [
    { opener: '보상하기', close: '취소', only: 'school' },
    { opener: '결과 가져오기', close: null, only: 'school' },
  ],
  schoolevents: [
    { opener: '투표 통계 보기', close: '닫기', only: 'school' },
    { within: '새 투표/설문 개설', opener: '대상 상세 설정하기', close: null, only: 'school' },
    { within: openSubmissions, opener: '반려', close: '취소', only: 'school' },
  ],
  // A template with a signature field opens the designer: the recipients and the pad.
  velmora: [
    { opener: '발송하기', close: '취소', only: 'school', prepare: openTemplate },
    { opener: '서명하기', close: '취소', only: 'school' },
    // Picking the registered one closes the picker.
    { opener: '서명 넣기', close: '기본 서명 1', only: 'school' },
    { opener: '도장 넣기', close: '기본 도장 1', only: 'school' },
  ],
};
for (const [id, entries] of Object.entries(kMoreDialogs)) kDialogs[id] = [...(kDialogs[id] ?? []), ...entries];

let browser;
let school;
let sync;
let program;
let lumet;
// What the cloud's auto-complete answer waits for, and a refusal to answer with instead.
let fillHeld = Promise.resolve();
let fillAnswer = null;
const profile = makeProfile();
const kAutofillTemplate = join(profile.HOME, '체험학습 안내.hwpx');
// The file chooser's answers, one a line, written before each choice.
const kDialogAnswers = join(profile.root, 'dialogs.txt');

// A form of one field, with the preview text the word processor stores.
function hwpxForm() {
  const section =
    '<?xml version="1.0" encoding="UTF-8"?>' +
    '<hs:sec xmlns:hs="http://www.hancom.co.kr/hwpml/2011/section" xmlns:hp="http://www.hancom.co.kr/hwpml/2011/paragraph">' +
    `${paragraph('현장체험학습 안내')}${paragraph('장소: {{장소}}')}</hs:sec>`;
  return zip([
    ['mimetype', 'application/hwp+zip'],
    ['Contents/header.xml', '<?xml version="1.0" encoding="UTF-8"?><hh:head xmlns:hh="http://www.hancom.co.kr/hwpml/2011/head"><hh:refList/></hh:head>'],
    ['Contents/section0.xml', section],
    ['Preview/PrvText.txt', '현장체험학습 안내\n장소: {{장소}}'],
  ]);
}

before(async () => {
  const plugins = fakePlugins({ me: 'u-7', users: [{ id: 'u-7', name: '김교사', role: 'derezor', department: '3학년부' }, ...kRoster] });
  // The teacher's answer is the free-text option, so the chosen option shows its hint.
  plugins.state.votes[0].my_vote_option = 2;
  const velmora = fakeVelmora({ users: { 'a11y-token': { id: 'u-7', name: '김교사', role: 'derezor' }, 'a11y-s1': kRoster[0], 'a11y-s2': kRoster[1] } });
  const sent = '2026-12-10T01:00:00Z';
  velmora.docs.push({ id: 900, owner: 'u-7', title: '현장체험학습 동의서', status: 'pending', created_at: sent, fields_json: '[]', shared_state_json: '', background_url: '', background_images_json: '[]' });
  velmora.rows.push(
    { id: 901, doc_id: 900, user_id: kRoster[0].id, is_signed: true, signed_at: sent, form_data_json: '{}' },
    { id: 902, doc_id: 900, user_id: kRoster[1].id, is_signed: false, signed_at: null, form_data_json: '' },
  );
  const knowledge = knowledgeAndLinkRoutes();
  knowledge.docs.push({
    id: 'kd-1',
    title: kKnowledgeTitle,
    source_type: 'text',
    original_filename: '',
    file_url: '',
    markdown_content: '급식 시간은 12시 10분에 시작합니다.',
    created_at: sent,
    user: { name: '김교사', grade: 3, class_num: 2 },
  });
  const facility = { id: 'f1', name: '과학실', location: '본관 2층', description: '실험 수업', base_timetable: '{}' };
  const request = { id: 'r1', facility_id: 'f1', facility: { name: '과학실' }, date: '2026-12-21', period: 3, purpose: '실험 수업', status: 'pending' };
  const item = { id: 1, name: '배구공', item_type: 'rental', total_quantity: 10, current_quantity: 8, damaged_quantity: 0, transactions: [] };
  writeFileSync(kAutofillTemplate, hwpxForm());
  school = await startFakeSchoolServer({
    host: kSchoolHost,
    accounts: { [kTeacher.id]: { password: kTeacher.password, token: 'a11y-token' } },
    students: kRoster,
    velmora,
    // The whole-form auto-complete is answered by the cloud, once the pass lets it.
    aiProxy: async (entry) => {
      if (!entry.body.includes('[문서 기초 내용]')) return '답변입니다.';
      await fillHeld;
      return fillAnswer ?? '{"장소": "국립과학관"}';
    },
    routes: {
      ...plugins.routes,
      ...knowledge.routes,
      'GET /api/core/plugins': () => [200, []],
      'GET /api/parent/student-links': () => [200, []],
      'GET /api/plugins/resourcemgmt/facilities': () => [200, [facility]],
      'GET /api/plugins/resourcemgmt/reservations': () => [200, [request]],
      'GET /api/plugins/resourcemgmt/reservations/pending': () => [200, [request]],
      'GET /api/plugins/schooladmin/handovers/received': () => [200, []],
      'GET /api/plugins/pcinfo': () => [200, []],
      'GET /api/core/inventory': () => [200, [item]],
    },
  });
  sync = await startFakeSyncServer({
    host: kSyncHost,
    accounts: { [kPersonal.mail]: { password: kPersonal.password, name: '이선생', verified: true } },
    deviceSession: () => [503, { error: 'maintenance' }],
    announcements: [{ id: 1, level: 'info', title: '방학 중 서버 점검', body: '12월 30일 오전에 점검합니다.', created_at: '2026-12-10T00:00:00Z' }],
  });
  // The student web service's list also names the sync server for everything else.
  lumet = await startFakeLumet({ host: kLumetAddress, token: 'a11y-token', endpoints: { sync: sync.base, admin: sync.base, update: sync.base } });
  program = await startProgram({ profile, env: { FORCE_SYNC_URL: sync.base, ENDPOINTS_METADATA_URL: lumet.endpointsUrl, KESTROWAN_DIALOG_ANSWERS: kDialogAnswers } });
  const question = { id: 'q-1', type: 'multiple_choice', page: 1, x: 40, y: 40, width: 200, height: 60, prompt: '1번 문항', points: 10, options: ['1', '2', '3', '4'], correct_answer: '2' };
  lumet.state.assignments.set('a-1', {
    id: 'a-1',
    title: kAssessmentTitle,
    description: '',
    status: 'published',
    created_at: sent,
    activity_type: 'assessment',
    questions_json: JSON.stringify([question]),
    background_images_json: JSON.stringify([kBlankPage]),
  });
  lumet.addSubmissions('a-1', [
    {
      id: 'sub-1', student_id: kRoster[0].id, student_name: kRoster[0].name, grade: 3, class_num: 2, number: 1,
      answers_json: { [question.id]: '2' }, auto_score: 10, max_score: 10, total_score: 10,
      subjective_grades_json: {}, integrity_json: { paste_count: 0, duration_ms: 90_000 },
    },
  ]);
  // No outside name is known: the page reaches the service only through the program.
  browser = await lumetBrowser();
});

after(() => tearDown(browser, program, lumet, school, sync, profile));

async function openWindow(viewport) {
  const context = await browser.newContext({ viewport, deviceScaleFactor: viewport.width < 1024 ? 2 : 1, locale: 'ko-KR', ignoreHTTPSErrors: true });
  await context.route('**/*', (route) => {
    const hostname = new URL(route.request().url()).hostname;
    return hostname === 'localhost' || hostname.startsWith('127.') || hostname === kLumetHost ? route.continue() : route.abort();
  });
  return { context, page: await context.newPage() };
}

const topDialog = (page) => page.locator('[role="dialog"][aria-modal="true"]').last();

// Controls of the dialog that cannot be scrolled into the window, or that something else covers,
// and lists in it that scroll within less than 60 px.
function unreachableControls(page) {
  return topDialog(page).evaluate((dialog) => {
    const bad = [];
    for (const el of dialog.querySelectorAll('*')) {
      const style = getComputedStyle(el);
      if (el !== dialog && /auto|scroll/.test(style.overflowY) && el.scrollHeight > el.clientHeight && el.clientHeight < 60) {
        bad.push(`the list ${el.tagName}.${[...el.classList].join('.')} scrolls ${el.scrollHeight} px in ${el.clientHeight} px`);
      }
    }
    const controls = 'h2, button, input, select, textarea, a[href], [tabindex]:not([tabindex="-1"])';
    for (const el of dialog.querySelectorAll(controls)) {
      if (el.getClientRects().length === 0 || el.disabled) continue;
      el.scrollIntoView({ block: 'center', inline: 'center' });
      const r = el.getBoundingClientRect();
      const x = r.left + r.width / 2;
      const y = r.top + r.height / 2;
      const inside = r.top >= 0 && r.left >= 0 && r.bottom <= window.innerHeight && r.right <= window.innerWidth;
      const hit = document.elementFromPoint(x, y);
      // A toast passes over everything for a few seconds; it hides nothing for good.
      if (inside && hit?.closest('[data-sonner-toaster]')) continue;
      // A check box drawn by its label is pressed through the label.
      const byLabel = hit && [...(el.labels ?? [])].some((label) => label.contains(hit));
      if (!inside || !hit || !(hit === el || el.contains(hit) || byLabel)) {
        const over = hit ? hit.outerHTML.slice(0, 160) : 'nothing';
        bad.push(`${el.tagName} "${el.textContent.trim() || el.getAttribute('aria-label')}" at ${Math.round(r.top)}..${Math.round(r.bottom)} under ${over}`);
      }
    }
    return bad;
  });
}

// Where the focus is, said as the marked opener, a control of the top dialog, the page's
// heading, or what else it is.
function focusIs(page) {
  return page.evaluate(() => {
    const el = document.activeElement;
    if (!el || el === document.body) return 'body';
    if (el.dataset.a11yOpener) return 'opener';
    if (el.closest('[role="dialog"]')) return 'dialog';
    if (el.matches('main h1, main h2')) return 'heading';
    return `${el.tagName} ${el.className}`;
  });
}

// Tab from the dialog's last control goes to its first.
function tabWraps(page) {
  return topDialog(page).evaluate((dialog) => {
    const items = [...dialog.querySelectorAll('input, button, select, textarea, a[href], [tabindex]')].filter(
      (el) => !el.disabled && el.getAttribute('tabindex') !== '-1' && el.getClientRects().length > 0,
    );
    items[items.length - 1].focus();
    return items.length;
  });
}

// Waits for the dialog to go; one that stays is noted and closed by a click on its close mark or
// its last button, so the pass goes on to list every other fault.
// `depth` dialogs stay open beneath it.
async function closed(page, what, problems, depth = 0) {
  const down = (timeout) =>
    page.waitForFunction((n) => document.querySelectorAll('[role="dialog"][aria-modal="true"]').length <= n, depth, { timeout }).then(() => true, () => false);
  if (await down(2000)) return true;
  problems.push(`${what}: the dialog stays open`);
  const mark = topDialog(page).locator('.ui-dialog-close, .dialog-close');
  await ((await mark.count()) ? mark.first() : topDialog(page).locator('button').last()).click();
  await down(30000);
  return false;
}

async function pressOpener(page, opener, depth = 0) {
  await opener.evaluate((el) => {
    el.dataset.a11yOpener = '1';
    el.focus();
  });
  await page.keyboard.press('Enter');
  await page.locator('[role="dialog"][aria-modal="true"]').nth(depth).waitFor();
}

// Opens the entry's dialog and returns how many dialogs stay beneath it. `within` names the opener
// of the dialog its opener lies in; `replaces` the name of a dialog that takes that one's place,
// whose focus then goes back to the first opener.
// `within` may also be a step that opens that dialog and puts it in its state.
async function openEntry(page, entry) {
  if (!entry.within) {
    const opener = page.getByRole('button', { name: entry.opener, exact: true }).first();
    await opener.waitFor();
    await pressOpener(page, opener);
    return 0;
  }
  // Opened again, the inner dialog's opener still stands in the dialog beneath.
  const beneath = !entry.replaces && (await page.locator('[role="dialog"][aria-modal="true"]').count()) > 0;
  if (!beneath && typeof entry.within === 'function') await entry.within(page);
  else if (!beneath) {
    const outer = page.getByRole('button', { name: entry.within, exact: true }).first();
    await outer.waitFor();
    if (entry.replaces) await pressOpener(page, outer);
    else await outer.click();
  }
  await topDialog(page).waitFor();
  const inner = topDialog(page).getByRole('button', { name: entry.opener, exact: true }).first();
  await inner.waitFor();
  if (!entry.replaces) {
    await pressOpener(page, inner, 1);
    return 1;
  }
  await inner.focus();
  await page.keyboard.press('Enter');
  await page.getByRole('dialog', { name: entry.replaces, exact: true }).waitFor();
  return 0;
}

// The tally of the vote on its tab of the students' submissions.
async function openSubmissions(page) {
  await page.getByRole('button', { name: '투표 통계 보기', exact: true }).first().click();
  await topDialog(page).getByRole('tab', { name: /^학생 제출 승인/ }).click();
  await topDialog(page).getByRole('button', { name: '반려', exact: true }).first().waitFor();
}

// The template of one signature field and one text field, opened from the template library.
async function openTemplate(page) {
  await page.evaluate(
    ([key, image]) => {
      const fields = [
        { id: 'field_1', type: 'text', x: 10, y: 5, width: 300, height: 40, label: '', value: '' },
        { id: 'field_2', type: 'signature', x: 10, y: 30, width: 200, height: 80, label: '' },
      ];
      localStorage.setItem(key, JSON.stringify([{ id: 'tpl_1', title: '[템플릿] 현장체험학습 동의서', fields: JSON.stringify(fields), pageImages: JSON.stringify([image]), serverBgUrl: '[]' }]));
    },
    ['velmora_templates', kBlankPage],
  );
  await page.getByRole('button', { name: '새 문서 작성', exact: true }).click();
  await page.getByRole('button', { name: '양식 사용', exact: true }).click();
  await page.getByRole('button', { name: '서명하기', exact: true }).waitFor();
}

// The form of one field chosen in the (scripted) file chooser.
async function loadAutofillTemplate(page) {
  writeFileSync(kDialogAnswers, `${kAutofillTemplate}\n`);
  await page.getByRole('button', { name: '서식 파일 찾아보기', exact: true }).click();
  // Chosen again, the written field stands empty once the template has loaded anew.
  await page.getByPlaceholder('{{장소}} 부분에 들어갈 내용을 적어주세요...').and(page.locator(':placeholder-shown')).waitFor({ timeout: 30000 });
  await page.getByRole('button', { name: '문서 전체 자동 완성', exact: true }).waitFor();
}

// The auto-fill page with a template, its columns side by side or stacked, and the layer over the
// window while the cloud writes the form, held until it is scanned.
async function busyAutofill(page, scan) {
  await loadAutofillTemplate(page);
  await scan.screen('auto-fill with a template');
  if (scan.small) {
    for (const column of ['.hwpfill-pages', '.hwpfill-fields']) {
      const width = await page.locator(column).evaluate((el) => el.getBoundingClientRect().width);
      if (width < 320) scan.problems.push(`auto-fill: ${column} is ${width} px wide`);
    }
  }
  let release;
  fillHeld = new Promise((resolve) => (release = resolve));
  await page.getByRole('button', { name: '문서 전체 자동 완성', exact: true }).click();
  const busy = page.locator('[role="alertdialog"]');
  await busy.waitFor();
  await screenshot(page, `a11y-${scan.label}-${scan.mode}-hwpautofill-busy`);
  await scan.screen('auto-fill busy layer');
  if ((await page.getByRole('alertdialog', { name: 'AI가 전체 내용을 작성 중입니다...' }).count()) !== 1) scan.problems.push('auto-fill: the busy layer has no name of its own');
  release();
  fillHeld = Promise.resolve();
  const done = page.getByRole('dialog', { name: '전체 양식 작성 완료!' });
  await done.waitFor({ timeout: 30000 });
  await page.keyboard.press('Escape');
  await done.waitFor({ state: 'detached' });
  await quotaNotice(page, scan);
}

// The opinion page in its NEIS clipboard mode: the switched-on button and a copy panel over every
// student's box.
async function clipboardMode(page, scan) {
  await page.getByRole('button', { name: '📋 나이스 자동 클립보드 OFF' }).click();
  await page.getByRole('button', { name: '클릭하여 복사하기 (학생01)' }).waitFor();
  await screenshot(page, `a11y-${scan.label}-${scan.mode}-opinion-clipboard`);
  await scan.screen('behavior-opinion clipboard on');
  await page.getByRole('button', { name: '📋 나이스 자동 클립보드 ON' }).click();
  await page.getByRole('button', { name: '📋 나이스 자동 클립보드 OFF' }).waitFor();
}

// The cloud refusing the auto-complete for the day's quota: the notice the program opens over the
// busy layer has the keyboard, and once closed the focus is on the page's heading.
async function quotaNotice(page, scan) {
  await loadAutofillTemplate(page);
  fillAnswer = [429, { error: 'QUOTA_EXCEEDED' }];
  const fill = page.getByRole('button', { name: '문서 전체 자동 완성', exact: true });
  await fill.focus();
  await page.keyboard.press('Enter');
  const notice = page.getByRole('dialog', { name: '일일 할당량/예산 초과' });
  await notice.waitFor({ timeout: 30000 });
  await page.locator('[role="alertdialog"]').waitFor({ state: 'detached', timeout: 30000 });
  fillAnswer = null;
  const what = `${scan.mode} quota notice`;
  if ((await focusIs(page)) !== 'dialog') scan.problems.push(`${what}: opened, the focus is on ${await focusIs(page)}`);
  await screenshot(page, `a11y-${scan.label}-${scan.mode}-quota`);
  await scan.screen('quota notice', true);
  await page.keyboard.press('Escape');
  await closed(page, `${what} by Escape`, scan.problems);
  if ((await focusIs(page)) !== 'heading') scan.problems.push(`${what}: closed, the focus is on ${await focusIs(page)}`);
}

// The earlier answer's references, shown.
async function showReferences(page) {
  const toggle = page.getByRole('button', { name: /^참고 규정 문서 \(\d+건\)$/ }).last();
  if ((await toggle.getAttribute('aria-expanded')) !== 'true') await toggle.click();
  await page.getByRole('button', { name: '문서 보기', exact: true }).first().waitFor();
}

// An earlier conversation of the dashboard whose answer came from the knowledge document, and a
// registered signature and stamp of the teacher's: read when the dashboard and the editor open.
async function earlierWork(page, { assets }) {
  const doc = { id: 'kd-1', title: kKnowledgeTitle, source_type: 'file', original_filename: `${kKnowledgeTitle}.hwp`, markdown_content: '급식 시간은 12시 10분에 시작합니다.' };
  await page.evaluate((conversation) => localStorage.setItem('knowledge_chat_sessions', JSON.stringify([conversation])), {
    id: 'conv-1',
    title: '급식 시간',
    updatedAt: '2026-12-10T01:00:00Z',
    messages: [
      { id: 'm-1', role: 'user', content: '급식 시간' },
      { id: 'm-2', role: 'assistant', content: '급식은 12시 10분에 시작합니다.', elapsedTime: '1.2', references: [{ doc, matchSnippet: '급식 시간은 12시 10분에 시작합니다.', score: 1, isSemantic: false }] },
    ],
  });
  if (!assets) return;
  const signature = [[{ points: [{ x: 5, y: 30 }, { x: 40, y: 10 }, { x: 80, y: 40 }, { x: 120, y: 15 }], size: 3 }]];
  assert.deepEqual(await callFromPage(page, 'SaveDerezorAsset', 'signature', 'u-7', JSON.stringify(signature)), { result: null });
  assert.deepEqual(await callFromPage(page, 'SaveDerezorAsset', 'stamp', 'u-7', JSON.stringify([kBlankPage])), { result: null });
}

async function tickFirstStudent(page) {
  await page.getByRole('checkbox', { name: /^1번 / }).check();
  await topDialog(page).waitFor();
  await page.keyboard.press('Escape');
  await page.locator('[role="dialog"][aria-modal="true"]').waitFor({ state: 'detached' });
}

async function checkDialog(page, what, entry, small, findings, problems) {
  if (entry.prepare) await entry.prepare(page);
  const depth = await openEntry(page, entry);
  if ((await focusIs(page)) !== 'dialog') problems.push(`${what}: opened, the focus is on ${await focusIs(page)}`);
  if (entry.shows) await topDialog(page).locator(entry.shows).first().waitFor();
  await screenshot(page, `a11y-${what.replace(/[^\w가-힣]+/g, '-')}`);
  findings.push(...(await axeFindings(page, what)));
  if (small) problems.push(...(await unreachableControls(page)).map((b) => `${what}: ${b} cannot be reached`));
  if ((await tabWraps(page)) > 0) {
    await page.keyboard.press('Tab');
    const first = await topDialog(page).evaluate((dialog) => {
      const items = [...dialog.querySelectorAll('input, button, select, textarea, a[href], [tabindex]')].filter(
        (el) => !el.disabled && el.getAttribute('tabindex') !== '-1' && el.getClientRects().length > 0,
      );
      return document.activeElement === items[0];
    });
    if (!first) problems.push(`${what}: Tab from the last control leaves the dialog (${await focusIs(page)})`);
  }
  const ways = [['Escape', null]];
  const marks = entry.mark ?? '.ui-dialog-close, .dialog-close';
  if (await topDialog(page).locator(marks).count()) ways.push(['the close mark', marks]);
  if (entry.close) ways.push([`"${entry.close}"`, entry.close]);
  for (const [i, [how, control]] of ways.entries()) {
    if (i > 0) {
      if (entry.again) await entry.again(page);
      await openEntry(page, entry);
    }
    if (control === null) {
      await page.keyboard.press('Escape');
    } else {
      const button = how === 'the close mark' ? topDialog(page).locator(control).first() : topDialog(page).getByRole('button', { name: control, exact: true }).last();
      await button.focus();
      await page.keyboard.press('Enter');
    }
    if (!(await closed(page, `${what} by ${how}`, problems, depth))) continue;
    const at = await focusIs(page);
    if (at !== 'opener') problems.push(`${what}: closed by ${how}, the focus is on ${at}`);
  }
  if (depth > 0) {
    await page.keyboard.press('Escape');
    await closed(page, `${what}: the dialog beneath by Escape`, problems);
  }
}

// Korean words of `selector` that the line breaking splits.
function splitWords(page, selector) {
  return page.evaluate((sel) => {
    const split = [];
    for (const root of document.querySelectorAll(sel)) {
      const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        for (const m of node.data.matchAll(/[\p{Script=Hangul}]{2,}/gu)) {
          const range = document.createRange();
          range.setStart(node, m.index);
          range.setEnd(node, m.index + m[0].length);
          const tops = new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top)));
          if (tops.size > 1) split.push(m[0]);
        }
      }
    }
    return split;
  }, selector);
}

async function showPage(page, id) {
  await page.evaluate((target) => {
    window.location.hash = target;
  }, id);
  await page
    .locator(`.main-body[data-page="${id}"]`)
    .waitFor({ timeout: 10000 })
    .catch(async (err) => {
      await screenshot(page, `a11y-failed-${id}`);
      throw err;
    });
}

async function screenshot(page, name) {
  if (shots) await page.screenshot({ path: `${shots}/${name}.png` });
}

// The announcement the program opens by itself after a sign-in: modal, and once closed the focus
// is on the page's heading.
async function announcementsAtSignIn(page, scan) {
  const news = page.getByRole('dialog', { name: '공지사항' });
  await news.waitFor({ timeout: 10000 });
  await scan.screen('announcements at sign-in', true);
  for (let i = 0; i < 3; i++) await page.keyboard.press('Tab');
  if ((await focusIs(page)) !== 'dialog') scan.problems.push(`${scan.mode} announcements at sign-in: Tab left the dialog for ${await focusIs(page)}`);
  await page.keyboard.press('Escape');
  await closed(page, `${scan.mode} announcements at sign-in by Escape`, scan.problems);
  if ((await focusIs(page)) !== 'heading') scan.problems.push(`${scan.mode} announcements at sign-in: closed, the focus is on ${await focusIs(page)}`);
}

// The password check before the student pages, refused once.
async function passwordCheck(page, scan, password) {
  assert.deepEqual(await callFromPage(page, 'SyncLocalStudentsConfig', 3, 2, JSON.stringify(kRoster)), { result: null });
  await page.evaluate(() => {
    window.location.hash = 'studentmgmt';
  });
  const check = page.getByRole('dialog').filter({ has: page.getByLabel('로그인 비밀번호') });
  await check.waitFor();
  await scan.screen('password check', true);
  await check.getByLabel('로그인 비밀번호').fill('wrong-password');
  await check.getByRole('button', { name: '잠금 해제' }).click();
  await check.locator('.ui-error, [role="alert"]').first().waitFor();
  await check.locator('button[type="submit"]:enabled').waitFor();
  await scan.screen('password check refused');
  await check.getByLabel('로그인 비밀번호').fill(password);
  await check.getByRole('button', { name: '잠금 해제' }).click();
  await check.waitFor({ state: 'detached' });
  await page.locator('.main-body[data-page="studentmgmt"]').waitFor();
}

// Every page, each after the one before was scrolled to its end; the long page comes first.
async function everyPage(page, scan, ids) {
  const { small, label, problems, findings } = scan;
  const order = [kLongPage, ...ids.filter((id) => id !== kLongPage)];
  for (const id of order) {
    await page.locator('.main-body').evaluate((body) => body.scrollTo(0, body.scrollHeight));
    await showPage(page, id);
    const top = await page.locator('.main-body').evaluate((body) => body.scrollTop);
    if (top !== 0) problems.push(`${scan.mode} ${id} opened ${top} px down`);
    if (id === kLongPage && scan.mode === 'school') await page.getByText('학생25').first().waitFor();
    if (id === 'schoolevents' && scan.mode === 'school') await page.getByText('(내용 입력 가능)').first().waitFor();
    if (id === 'attendance') await page.getByRole('button', { name: '출결 등록' }).waitFor();
    if (id === 'assessment' && scan.mode === 'school') await page.getByText(kAssessmentTitle).waitFor();
    if (id === 'pcinfo') await page.getByRole('button', { name: '자산 등록하기' }).and(page.locator(':enabled')).waitFor({ timeout: 5000 }).catch(() => {});
    await scan.screen(id);
    const sideways = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    if (sideways > 0) problems.push(`${scan.mode} ${id}: the window scrolls ${sideways} px sideways`);
    const bodySideways = await page.locator('.main-body').evaluate((body) => {
      const over = body.scrollWidth - body.clientWidth;
      if (over <= 0) return null;
      // The outermost element that reaches past the body's right edge.
      const edge = body.getBoundingClientRect().right;
      const out = [...body.querySelectorAll('*')].find((el) => el.getBoundingClientRect().right > edge + 1);
      return `${over} px (${out ? `${out.tagName.toLowerCase()}.${[...out.classList].join('.')}` : 'nothing found'})`;
    });
    if (bodySideways) problems.push(`${scan.mode} ${id}: the page body scrolls sideways by ${bodySideways}`);
    await screenshot(page, `a11y-page-${label}-${scan.mode}-${id}`);
    if (small) problems.push(...(await splitWords(page, '.main-body')).map((w) => `${scan.mode} ${id}: "${w}" is split across lines`));
    if (id === kLongPage && scan.mode === 'school') await clipboardMode(page, scan);
    if (small && id === 'dashboard') {
      const field = await page.locator('.kchat-form input').first().evaluate((el) => el.getBoundingClientRect().width);
      if (field < 280) problems.push(`dashboard: the question field is ${field} px wide`);
      problems.push(...(await splitWords(page, '.kchat')).map((w) => `dashboard: "${w}" is split across lines`));
      await screenshot(page, `a11y-${label}-${scan.mode}-dashboard`);
    }
    if (small && id === 'counseling' && scan.mode === 'school') {
      await page.locator('.counsel-student').first().click();
      await page.getByRole('button', { name: /^새 .* 추가$/ }).click();
      const panel = await page.locator('.counsel-main').evaluate((el) => el.getBoundingClientRect().width);
      if (panel < 320) problems.push(`counselling: the note panel is ${panel} px wide`);
      problems.push(...(await splitWords(page, '.counsel-main')).map((w) => `counselling: "${w}" is split across lines`));
      await screenshot(page, `a11y-${label}-${scan.mode}-counseling`);
    }
    if (id === 'hwpautofill' && scan.mode === 'school') await busyAutofill(page, scan);
    const offered = (d) => (d.only ?? scan.mode) === scan.mode && (scan.mode === 'school' || !d.roster);
    for (const entry of (kDialogs[id] ?? []).filter(offered)) {
      await checkDialog(page, `${label} ${scan.mode} ${id} "${entry.opener}"`, entry, small, findings, problems);
    }
  }
}

async function logOut(page) {
  const expand = page.getByRole('button', { name: '사이드바 펼치기' });
  if (await expand.isVisible()) await expand.click();
  await page.getByRole('button', { name: '로그아웃' }).click();
}

async function passAt(viewport, label) {
  const small = viewport.width < 1024;
  const findings = [];
  const problems = [];
  const scan = {
    small,
    label,
    findings,
    problems,
    mode: 'school',
    async screen(what, dialog = false) {
      findings.push(...(await axeFindings(page, `${label} ${scan.mode} ${what}`)));
      if (dialog && small) problems.push(...(await unreachableControls(page)).map((b) => `${scan.mode} ${what}: ${b} cannot be reached`));
    },
  };
  const { context, page } = await openWindow(viewport);
  await page.goto(program.launchUrl, { waitUntil: 'domcontentloaded' });

  // The mode choice: the first window sees it on a new profile, the second goes back to it.
  const start = page.getByRole('button', { name: '학교용으로 시작' });
  const back = page.getByRole('button', { name: /^모드 다시 선택/ });
  await start.or(back).first().waitFor();
  if (!(await start.isVisible())) await back.click();
  await start.waitFor();
  await scan.screen('mode choice');
  await start.click();

  // The school sign-in, refused once so its error shows.
  await page.getByLabel('서버 접속 주소 (IP)').fill(kSchoolHost);
  await page.getByText('연결됨').waitFor();
  await page.getByLabel('이메일 또는 전화번호').fill(kTeacher.id);
  await page.getByLabel('비밀번호', { exact: true }).fill('wrong-password');
  await page.getByRole('button', { name: '로그인', exact: true }).click();
  await page.getByText('아이디 또는 비밀번호가 올바르지 않습니다').first().waitFor();
  await scan.screen('sign-in refused');
  await page.getByLabel('비밀번호', { exact: true }).fill(kTeacher.password);
  await page.getByRole('button', { name: '로그인', exact: true }).click();
  await announcementsAtSignIn(page, scan);
  await passwordCheck(page, scan, kTeacher.password);
  assert.deepEqual(await callFromPage(page, 'SaveTodoItem', '상담 준비', '학부모 상담 자료 정리', 'school', 1), { result: null });
  await earlierWork(page, { assets: true });
  await everyPage(page, scan, kPages);

  // The same in personal mode, its own pages only.
  scan.mode = 'personal';
  await logOut(page);
  await back.click();
  await page.getByRole('region', { name: '개인용' }).getByRole('button', { name: '로그인' }).click();
  await page.getByLabel('이메일', { exact: true }).fill(kPersonal.mail);
  await page.getByLabel('비밀번호', { exact: true }).fill('wrong-password');
  await page.getByRole('button', { name: '로그인', exact: true }).click();
  await page.locator('.ui-error, [role="alert"]').first().waitFor();
  await scan.screen('sign-in refused');
  await page.getByLabel('비밀번호', { exact: true }).fill(kPersonal.password);
  await page.getByRole('button', { name: '로그인', exact: true }).click();
  await announcementsAtSignIn(page, scan);
  await passwordCheck(page, scan, kPersonal.password);
  await earlierWork(page, { assets: false });
  await everyPage(page, scan, kPersonalPages);
  await logOut(page);
  await back.waitFor();
  await context.close();
  return { findings, problems };
}

for (const [viewport, label] of [
  [{ width: 1280, height: 800 }, '1280x800'],
  [{ width: 640, height: 400 }, '640x400'],
]) {
  test(`every screen and dialog at ${label}: WCAG 2.1 AA by axe-core, reachable buttons, pages at their top, focus kept and given back`, async () => {
    const { findings, problems } = await passAt(viewport, label);
    assert.deepEqual({ problems, findings }, { problems: [], findings: [] });
  });
}
