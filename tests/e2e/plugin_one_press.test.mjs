// The facility and PC asset pages in the browser against a fake school server: the reservation
// dialog sends the period its select shows after the facility changed, a double click on
// "요청 승인하기" answers the request once, a facility whose stored cells are not text still
// opens, and a school server that goes away while the PC register is open brings up the
// connection banner and the offline mark.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loopbackPage, signInAtSchool, startSchoolScene } from './fake_school_server.mjs';

const teacher = { host: '127.0.9.100', id: 'one-press@school.test', password: 'pw-one-press-1' };
const shots = process.env.KESTROWAN_SCREENSHOTS;
const json = (text) => JSON.parse(text || '{}');
const base = '/api/plugins/resourcemgmt';

async function screenshot(page, name) {
  if (shots) await page.screenshot({ path: `${shots}/${name}.png` });
}

function facilityPlugin() {
  const state = {
    facilities: [
      { id: 'f8', name: '제1컴퓨터실', location: '본관 3층', description: '', base_timetable: JSON.stringify({ 목: { 8: '동아리' } }) },
      { id: 'f6', name: '음악실', location: '별관', description: '', base_timetable: '{}' },
      // As another client may store it: a number where a text belongs.
      { id: 'fx', name: '과학실', location: '본관 2층', description: '', base_timetable: JSON.stringify({ 수: { 1: 12, 2: '2-1' } }) },
    ],
    reservations: [{ id: 'r9', facility_id: 'f8', date: '2026-03-05', period: 2, purpose: '3학년 2반 정보 수업', status: 'pending' }],
    posted: [],
    replies: [],
  };
  const routes = {
    [`GET ${base}/facilities`]: () => [200, state.facilities],
    [`GET ${base}/reservations`]: () => [200, state.reservations],
    [`GET ${base}/reservations/pending`]: () => [200, state.reservations.filter((r) => r.status === 'pending')],
    [`POST ${base}/reservations`]: ({ body }) => {
      state.posted.push(json(body));
      return [201, { status: 'confirmed' }];
    },
    [`PUT ${base}/reservations/r9/reply`]: ({ body }) => {
      state.replies.push(json(body));
      state.reservations[0].status = 'confirmed';
      return [200, { ok: true }];
    },
    'GET /api/plugins/pcinfo': () => [200, []],
  };
  return { state, routes };
}

test('the facility and PC asset pages: what is sent is what is shown, one press, and the offline mark', async () => {
  const plugin = facilityPlugin();
  const scene = await startSchoolScene(teacher, { routes: plugin.routes });
  try {
    const { page } = await loopbackPage(scene.browser);
    const errors = [];
    page.on('pageerror', (err) => errors.push(err.message));
    await page.goto(scene.program.launchUrl, { waitUntil: 'domcontentloaded' });
    await signInAtSchool(page, teacher);
    const signedInAt = Date.now();
    await page.getByRole('button', { name: '기타', exact: true }).click();
    await page.locator('[data-page="resourcemgmt"]').click();
    await page.getByText('보유 시설 현황 (3)').waitFor();

    // The cell that is not text draws as free; the page stays.
    await page.getByRole('button', { name: /과학실/ }).click();
    const grid = page.getByRole('dialog', { name: '과학실 기본 시간표' });
    await grid.getByText('2-1').waitFor();
    await grid.getByRole('button', { name: '닫기' }).last().click();
    assert.deepEqual(errors, []);

    // 8교시 of an eight-period room, then a six-period room: the select and the request say 1교시.
    await page.getByRole('button', { name: '예약 및 사용 협조 받기' }).click();
    const form = page.getByRole('dialog', { name: '시설 예약 신청' });
    await form.getByLabel('시설 선택').selectOption({ label: '제1컴퓨터실 (본관 3층)' });
    await form.getByLabel('예약 시간 (교시)').selectOption('8');
    await form.getByLabel('시설 선택').selectOption({ label: '음악실 (별관)' });
    assert.equal(await form.getByLabel('예약 시간 (교시)').inputValue(), '1');
    await form.getByLabel('사용 목적').fill('합창 연습');
    await screenshot(page, 'one-press-reservation');
    await form.getByRole('button', { name: '예약 요청' }).dblclick();
    await page.getByText('예약이 바로 확정되었습니다.').waitFor();
    assert.equal(plugin.state.posted.length, 1);
    assert.equal(plugin.state.posted[0].facility_id, 'f6');
    assert.equal(plugin.state.posted[0].period, 1);

    // A double click on the reply answers once.
    await page.getByText('새로운 특별실 예약 협조 요청이 있습니다!').click();
    const requests = page.getByRole('dialog', { name: '예약 협조 요청 내역' });
    await requests.getByRole('button', { name: '요청 승인하기' }).dblclick();
    await requests.getByText('대기 중인 협조 요청이 없습니다.').waitFor();
    assert.deepEqual(plugin.state.replies, [{ reply: 'approve' }]);
    await requests.getByRole('button', { name: '닫기' }).last().click();

    // The school server goes away while the PC register is open.
    await page.locator('[data-page="pcinfo"]').click();
    await page.getByText('등록된 자산이 없습니다.').waitFor();
    // The banner stays quiet for its first seconds after sign-in.
    const quiet = 9_000 - (Date.now() - signedInAt);
    if (quiet > 0) await page.waitForTimeout(quiet);
    await scene.school.close();
    await page.getByRole('button', { name: '새로고침' }).click();
    await page.getByText('서버 연결 실패. 백그라운드에서 자동 재시도 중입니다.').waitFor({ timeout: 15_000 });
    await page.locator('.sidebar-item-badge-unavailable').first().waitFor({ timeout: 15_000 });
    await screenshot(page, 'one-press-offline');
    assert.deepEqual(errors, []);
  } finally {
    await scene.close().catch(() => {});
  }
});
