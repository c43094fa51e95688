// The PC register, facility reservations, work handovers and the PE equipment inventory against
// a fake school server: this PC renamed through a recording stand-in, registered and exported; a
// facility created, one period confirmed at once and one pending then approved from the
// banner; a handover sent and confirmed; an item with a photo registered, lent and returned damaged.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import * as XLSX from '../../frontend/node_modules/xlsx/xlsx.mjs';
import { loopbackPage, signInAtSchool, startSchoolScene } from './fake_school_server.mjs';

const teacher = { host: '127.0.0.120', id: 'admin-pages@school.test', password: 'pw-admin-pages-1' };
const shots = process.env.KESTROWAN_SCREENSHOTS;
const json = (text) => JSON.parse(text || '{}');

async function screenshot(page, name) {
  if (shots) await page.screenshot({ path: `${shots}/${name}.png` });
}

function adminPlugins() {
  const state = { pcs: [], facilities: [], reservations: [], handovers: [], sent: [], items: [], returns: [] };
  let nextId = 1;
  const base = '/api/plugins/resourcemgmt';
  const routes = {
    [`GET ${base}/facilities`]: () => [200, state.facilities],
    [`POST ${base}/facilities`]: ({ body }) => {
      state.facilities.push({ ...json(body), id: `f${nextId++}` });
      return [201, { ok: true }];
    },
    [`GET ${base}/reservations`]: () => [200, state.reservations],
    // Every request of this fake teacher is addressed to the teacher too.
    [`GET ${base}/reservations/pending`]: () => [200, state.reservations.filter((r) => r.status === 'pending')],
    [`POST ${base}/reservations`]: ({ body }) => {
      const r = json(body);
      const facility = state.facilities.find((f) => f.id === r.facility_id);
      const busy = JSON.parse(facility.base_timetable || '{}')['월']?.[String(r.period)];
      const reservation = { ...r, id: `r${nextId++}`, status: busy ? 'pending' : 'confirmed' };
      state.reservations.push(reservation);
      routes[`PUT ${base}/reservations/${reservation.id}/reply`] = ({ body: reply }) => {
        reservation.status = json(reply).reply === 'approve' ? 'confirmed' : 'rejected';
        return [200, { ok: true }];
      };
      return [201, { status: reservation.status }];
    },
    'GET /api/plugins/schooladmin/handovers/received': () => [200, state.handovers],
    'POST /api/plugins/schooladmin/handovers': ({ body }) => {
      const h = json(body);
      state.sent.push(h);
      // Sent to oneself, so that it comes back in the received list.
      const received = { id: nextId++, task_name: h.task_name, from_user_id: 'a1b2c3d4-0000-4000-8000-000000000001', is_confirmed: false, created_at: new Date().toISOString() };
      state.handovers.push(received);
      routes[`PUT /api/plugins/schooladmin/handovers/${received.id}/confirm`] = () => {
        received.is_confirmed = true;
        return [200, { ok: true }];
      };
      return [201, { ok: true }];
    },
    'GET /api/plugins/pcinfo': () => [200, state.pcs],
    'POST /api/plugins/pcinfo/report': ({ body }) => {
      state.pcs.push({ ...json(body), id: `pc${nextId++}`, created_at: new Date().toISOString() });
      return [201, { ok: true }];
    },
    'GET /api/core/inventory': () => [200, state.items],
    'POST /api/core/inventory': ({ body }) => {
      const item = { ...json(body), id: nextId++, damaged_quantity: 0, transactions: [] };
      item.current_quantity = item.total_quantity;
      state.items.push(item);
      routes[`POST /api/core/inventory/${item.id}/transactions`] = ({ body: t }) => {
        const tx = { ...json(t), id: nextId++, status: 'rented', action_date: new Date().toISOString() };
        item.transactions.unshift(tx);
        item.current_quantity -= tx.quantity;
        routes[`PUT /api/core/inventory/transactions/${tx.id}/return`] = ({ body: r }) => {
          const back = json(r);
          state.returns.push(back);
          tx.status = back.is_damaged ? 'damaged' : 'returned';
          if (back.is_damaged) item.damaged_quantity += tx.quantity;
          else item.current_quantity += tx.quantity;
          return [200, item];
        };
        return [201, { ok: true }];
      };
      return [201, { ok: true }];
    },
  };
  return { state, routes };
}

// A stand-in for the renaming command that only records what it was asked.
function recordingRenamer() {
  const dir = mkdtempSync(join(tmpdir(), 'kestrowan-rename-'));
  const log = join(dir, 'calls.txt');
  writeFileSync(join(dir, 'hostnamectl'), `#!/bin/sh\nprintf '%s\\n' "$*" >> '${log}'\n`);
  chmodSync(join(dir, 'hostnamectl'), 0o755);
  return { dir, calls: () => (readFileSync(log, { encoding: 'utf8', flag: 'a+' }) || '').trim() };
}

test('the PC register, facilities, handovers and PE equipment against the school server', async () => {
  const plugins = adminPlugins();
  const renamer = recordingRenamer();
  const scene = await startSchoolScene(teacher, { routes: plugins.routes, env: { PATH: `${renamer.dir}:${process.env.PATH}` } });
  try {
    const { page } = await loopbackPage(scene.browser);
    let promptAnswer = 'LAB-PC-01';
    page.on('dialog', (d) => (d.type() === 'prompt' ? d.accept(promptAnswer) : d.accept()));
    await page.goto(scene.program.launchUrl, { waitUntil: 'domcontentloaded' });
    await signInAtSchool(page, teacher);
    await page.getByRole('button', { name: '기타', exact: true }).click();

    // This machine's facts, renamed through the stand-in, registered and exported.
    await page.locator('[data-page="pcinfo"]').click();
    await page.getByText('C: 여유 공간').waitFor();
    await page.getByRole('button', { name: '컴퓨터 이름 변경' }).click();
    await page.waitForFunction(() => !document.body.innerText.includes('시스템을 분석하고 있습니다...'));
    await page.getByText('C: 여유 공간').waitFor();
    assert.equal(renamer.calls(), 'set-hostname -- LAB-PC-01');
    promptAnswer = ' 바람 빠짐 ';
    await page.getByRole('button', { name: '자산 등록하기' }).click();
    const pcForm = page.getByRole('dialog', { name: '새 자산 등록' });
    await screenshot(page, 'pc-form');
    await pcForm.getByRole('button', { name: '등록 완료' }).click();
    await page.getByText('자산이 등록되었습니다.').waitFor();
    await page.getByText('총 1개 중 1-1').waitFor();
    assert.equal(plugins.state.pcs[0].os, 'Windows 10/11');
    assert.ok(plugins.state.pcs[0].mac_address);
    await screenshot(page, 'pc-page');
    const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: '엑셀 다운로드' }).click()]);
    assert.equal(download.suggestedFilename(), `교내_PC_자산관리현황_${new Date().toLocaleDateString('sv-SE')}.xlsx`);
    const book = XLSX.read(readFileSync(await download.path()));
    const rows = XLSX.utils.sheet_to_json(book.Sheets['자산관리현황'], { header: 1 });
    assert.equal(rows[0][6], 'MAC 주소');
    assert.equal(rows[1][6], plugins.state.pcs[0].mac_address);

    // A facility whose Monday 2nd period belongs to a class.
    await page.locator('[data-page="resourcemgmt"]').click();
    await page.getByText('등록된 시설이 없습니다.').waitFor();
    await page.getByRole('button', { name: '시설 등록' }).click();
    const editor = page.getByRole('dialog', { name: '신규 시설 등록' });
    await editor.getByLabel('시설 이름').fill('제1컴퓨터실');
    await editor.getByLabel('위치').fill('본관 3층');
    await editor.getByLabel('월 2교시').pressSequentially('12');
    assert.equal(await editor.getByLabel('월 2교시').inputValue(), '1-2');
    await screenshot(page, 'facility-editor');
    await editor.getByRole('button', { name: '등록하기' }).click();
    await page.getByText('기본 1건 배정').waitFor();

    const reserve = async (period) => {
      await page.getByRole('button', { name: '예약 및 사용 협조 받기' }).click();
      const form = page.getByRole('dialog', { name: '시설 예약 신청' });
      await form.getByLabel('시설 선택').selectOption({ label: '제1컴퓨터실 (본관 3층)' });
      await form.getByLabel('예약 시간 (교시)').selectOption(String(period));
      await form.getByLabel('사용 목적').fill('3학년 2반 정보 수업');
      await form.getByRole('button', { name: '예약 요청' }).click();
    };
    await reserve(1);
    await page.getByText('예약이 바로 확정되었습니다.').waitFor();
    await reserve(2);
    await page.getByText('새로운 특별실 예약 협조 요청이 있습니다!').waitFor();
    await screenshot(page, 'facility-page');
    await page.getByText('새로운 특별실 예약 협조 요청이 있습니다!').click();
    const requests = page.getByRole('dialog', { name: '예약 협조 요청 내역' });
    await requests.getByRole('button', { name: '요청 승인하기' }).click();
    await requests.getByText('대기 중인 협조 요청이 없습니다.').waitFor();
    assert.deepEqual(plugins.state.reservations.map((r) => [r.period, r.status]), [[1, 'confirmed'], [2, 'confirmed']]);
    assert.equal(plugins.state.reservations[0].date, new Date().toLocaleDateString('sv-SE'));
    await page.keyboard.press('Escape');

    // A handover sent and confirmed.
    await page.locator('[data-page="schooladmin"]').click();
    await page.getByText('수신된 업무가 없습니다.').waitFor();
    await page.getByRole('button', { name: '업무 인계하기' }).click();
    const handover = page.getByRole('dialog', { name: '업무 인수인계 작성' });
    await handover.getByLabel('후임자 ID (UUID)').fill('b7e6a1d2-1111-4222-8333-444455556666');
    await handover.getByLabel('업무명').fill('2025 정보부 부장 업무');
    await handover.getByLabel('상세 인계 내용').fill('공용 PC 관리 대장은 교무실 서랍에 있습니다.');
    await screenshot(page, 'handover-dialog');
    await handover.getByRole('button', { name: '발송하기' }).click();
    await page.getByText('인수인계서가 발송되었습니다.').waitFor();
    await page.getByRole('tab', { name: '다면평가 관리' }).click();
    await page.getByRole('tab', { name: '업무 인수인계' }).click();
    await page.getByText('선생님 (ID: a1b2c3d4)').waitFor();
    await page.getByRole('button', { name: '확인', exact: true }).click();
    await page.getByText('확인 완료').waitFor();
    await screenshot(page, 'handover-page');
    assert.equal(plugins.state.sent[0].to_user_id, 'b7e6a1d2-1111-4222-8333-444455556666');

    // An item with a photo, lent and returned as damaged.
    await page.locator('[data-page="peequipment"]').click();
    await page.getByText('등록된 물품이 없습니다').waitFor();
    await page.getByRole('button', { name: '새 물품 등록' }).click();
    const picture = await page.screenshot();
    const item = page.getByRole('dialog', { name: '새 체육 교구 등록' });
    await item.locator('input[type=file]').setInputFiles({ name: 'ball.png', mimeType: 'image/png', buffer: picture });
    await item.getByText('사진 변경하기').waitFor({ state: 'attached' });
    await item.getByLabel('물품명').fill('축구공 (5호)');
    await item.getByLabel('초기 수량').fill('10');
    await screenshot(page, 'inventory-new');
    await item.getByRole('button', { name: '이 물품 등록 완료' }).click();
    await page.getByText('물품이 등록되었습니다.').waitFor();
    const stored = plugins.state.items[0];
    assert.match(stored.photo_json, /^data:image\/jpeg;base64,/);
    const size = await page.evaluate(async (src) => {
      const img = new Image();
      img.src = src;
      await img.decode();
      return [img.naturalWidth, img.naturalHeight];
    }, stored.photo_json);
    assert.deepEqual(size, [800, 500]);

    await page.getByRole('button', { name: '대여하기' }).click();
    const lend = page.getByRole('dialog', { name: /대여 처리/ });
    await lend.getByLabel('대여자 / 대상자 기입').fill('김교사 선생님');
    await lend.getByLabel('대여 수량').fill('2');
    await lend.getByRole('button', { name: '대여 처리 확정' }).click();
    await page.getByText('대여 처리되었습니다.').waitFor();
    await page.getByRole('button', { name: '내역 보기' }).click();
    const history = page.getByRole('dialog', { name: '축구공 (5호) 처리 내역' });
    await history.getByRole('button', { name: '파손 처리' }).click();
    await history.getByText('파손 (완료)').waitFor();
    await screenshot(page, 'inventory-history');
    assert.deepEqual(plugins.state.returns, [{ is_damaged: true, remark: '바람 빠짐' }]);
    await page.keyboard.press('Escape');
    await page.getByText('2개', { exact: true }).waitFor();
    await screenshot(page, 'inventory-page');
  } finally {
    await scene.close();
  }
});
