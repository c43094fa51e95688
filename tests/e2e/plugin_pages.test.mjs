// The school server's plug-in pages against a fake school server: a vote opened for an audience
// picked in the picker, a free-text vote saved once, a student submission approved in the tally
// while the sidebar's vote badge follows; a home letter, a student alert and a class session with
// its AI suggestion.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { signedInPage, startSchoolScene } from './fake_school_server.mjs';
import { fakePlugins } from './fake_plugins.mjs';

const teacher = { host: '127.0.0.108', id: 'plugins@school.test', password: 'pw-plugins-1' };
const shots = process.env.KESTROWAN_SCREENSHOTS;
const users = [
  { id: 'u-7', name: '김교사', role: 'derezor', department: '3학년부' },
  { id: 'u-9', name: '박부장', role: 'admin', department: '교무부', position: '교무부장' },
  { id: 's-1', name: '김하늘', role: 'student', grade: 3, class_num: 2, number: 7 },
  { id: 's-2', name: '이바다', role: 'student', grade: 3, class_num: 2, number: 3 },
  { id: 's-3', name: '박구름', role: 'student', grade: 3, class_num: 1, number: 1 },
  { id: 'p-1', name: '김하늘 학부모', role: 'parent', grade: 3, class_num: 2 },
];

async function screenshot(page, name) {
  if (shots) await page.screenshot({ path: `${shots}/${name}.png` });
}

const badge = (page) => page.locator('[data-page="schoolevents"] .sidebar-item-badge');

test('votes, home letters, student alerts and class sessions against the school server', async () => {
  const plugins = fakePlugins({ me: 'u-7', users });
  const scene = await startSchoolScene(teacher, { routes: plugins.routes });
  try {
    const { page, foreign } = await signedInPage(scene.browser, scene.program, teacher);
    await page.getByRole('button', { name: '기타', exact: true }).click();
    // One open vote without the teacher's answer.
    await badge(page).filter({ hasText: '1' }).waitFor();
    await page.locator('[data-page="schoolevents"]').click();
    await page.getByText('현장체험학습 장소 투표').waitFor();
    await screenshot(page, 'votes-list');

    // A new vote for one class, picked in the picker.
    await page.getByRole('button', { name: '새 투표/설문 개설' }).click();
    const form = page.getByRole('dialog', { name: '새 투표/설문 개설' });
    await page.keyboard.type('학급 회의 안건');
    assert.equal(await form.getByLabel('투표/설문 제목').inputValue(), '학급 회의 안건');
    await form.getByLabel('항목 1').fill('찬성');
    await form.getByLabel('항목 2').fill('반대');
    await form.getByRole('button', { name: '대상 상세 설정하기' }).click();
    const picker = page.getByRole('dialog', { name: '설문 대상 상세 선택' });
    await picker.getByRole('button', { name: '확인 및 적용 (6명)' }).waitFor();
    await picker.getByText('전체 (교직원·학생·학부모)').click();
    await picker.getByText('3학년', { exact: true }).first().click();
    await picker.getByRole('checkbox', { name: '2반' }).first().check();
    await screenshot(page, 'votes-picker');
    await picker.getByRole('button', { name: '확인 및 적용 (2명)' }).click();
    await form.getByText('학생 3학년 2반').waitFor();
    await screenshot(page, 'votes-form');
    await form.getByRole('button', { name: '개설 완료' }).click();
    await page.getByText('설문/투표가 개설되었습니다.').waitFor();
    const opened = page.locator('.vote-card', { hasText: '학급 회의 안건' });
    await opened.getByText('학생 3-2').waitFor();
    const sent = plugins.state.votes.find((v) => v.id === 2);
    assert.equal(sent.target_roles, 'STUDENT_3_2');
    assert.equal(sent.options, '["찬성","반대"]');
    assert.match(sent.starts_at, /^\d{4}-\d\d-\d\dT\d\d:\d\d:00\.000Z$/);
    // The new vote is open and unanswered too.
    await badge(page).filter({ hasText: '2' }).waitFor();

    // A free-text answer, saved once.
    const trip = page.locator('.vote-card', { hasText: '현장체험학습 장소 투표' });
    await trip.getByRole('button', { name: /기타 의견/ }).click();
    await page.getByText('투표가 반영되었습니다.').first().waitFor();
    await trip.getByPlaceholder('추가 의견을 입력 후 저장 버튼을 누르세요...').fill('버스 이동 시간을 고려해 주세요');
    await trip.getByRole('button', { name: '의견 저장' }).click();
    await badge(page).filter({ hasText: '1' }).waitFor();
    // Nothing is in flight once the save button is enabled again.
    await trip.getByRole('button', { name: '의견 저장', disabled: false }).waitFor();
    assert.deepEqual(plugins.state.casts, [
      { id: 1, option_idx: 2, extra_text: '' },
      { id: 1, option_idx: 2, extra_text: '버스 이동 시간을 고려해 주세요' },
    ]);
    await screenshot(page, 'votes-voted');

    // The tally, then a student's submission approved.
    await trip.getByRole('button', { name: '투표 통계 보기' }).click();
    const tally = page.getByRole('dialog', { name: /현장체험학습 장소 투표/ });
    await tally.getByText('총 투표수: 3 표').waitFor();
    await tally.getByText('버스 이동 시간을 고려해 주세요').waitFor();
    await screenshot(page, 'votes-tally');
    await tally.getByRole('tab', { name: '학생 제출 승인 (1명)' }).click();
    await tally.getByText('3학년 2반 7번 김하늘').waitFor();
    await tally.getByRole('button', { name: '승인' }).click();
    await page.getByText('제출이 승인되었습니다.').waitFor();
    await tally.getByText('승인 완료').waitFor();
    await tally.getByText('총 투표수: 4 표').waitFor();
    await screenshot(page, 'votes-approved');
    await page.keyboard.press('Escape');
    await tally.waitFor({ state: 'detached' });

    // A home letter.
    await page.locator('[data-page="gatong"]').click();
    await page.getByText('발송된 가정통신문이 없습니다.').waitFor();
    await page.getByRole('button', { name: '+ 새 가정통신문 작성' }).click();
    const letter = page.getByRole('dialog', { name: '새 가정통신문 작성' });
    await letter.getByLabel('유형').selectOption('consent');
    await letter.getByLabel('제목').fill('현장체험학습 참가 동의서');
    await letter.getByLabel('내용').fill('5월 20일 민속촌 현장체험학습 참가 여부를 알려 주세요.');
    await letter.getByLabel('학부모/학생 응답 필수').check();
    await screenshot(page, 'letters-dialog');
    await letter.getByRole('button', { name: '발송하기' }).click();
    await page.locator('.plugin-card', { hasText: '현장체험학습 참가 동의서' }).getByText('제출 필수').waitFor();
    assert.deepEqual(plugins.state.letters[0].targets, []);
    await screenshot(page, 'letters-list');

    // A student alert.
    await page.locator('[data-page="student-alert"]').click();
    await page.getByText('발송된 앱 푸시 알림 내역이 없습니다.').waitFor();
    await page.getByRole('button', { name: '+ 긴급/공지 알림톡 발송' }).click();
    await page.keyboard.type('하교 시간 폭우 주의');
    await page.getByLabel('상세 내용').fill('우산을 꼭 챙겨 주세요.');
    await page.getByLabel('분류').selectOption('safety');
    await page.getByRole('button', { name: '발송', exact: true }).click();
    await page.getByText('알림이 발송되었습니다.').waitFor();
    await page.locator('.plugin-card', { hasText: '하교 시간 폭우 주의' }).getByText('SAFETY').waitFor();
    const alert = plugins.state.alerts[0];
    const ahead = Date.parse(alert.expires_at) - Date.now();
    assert.ok(ahead > 22 * 3600_000 && ahead <= 25 * 3600_000, `expires in ${ahead} ms`);
    await screenshot(page, 'alerts-list');

    // A class session and its AI suggestion.
    await page.locator('[data-page="classmgmt"]').click();
    await page.getByText('등록된 반편성 세션이 없습니다.').waitFor();
    await page.getByRole('button', { name: '새 세션 생성' }).click();
    await page.getByLabel('세션 제목').fill('2027학년도 4학년 반편성');
    await page.getByLabel('대상 학년').selectOption('3');
    await page.getByRole('button', { name: '생성하기' }).click();
    await page.getByText('반편성 세션이 생성되었습니다.').waitFor();
    await page.getByRole('cell', { name: '2027학년도 4학년 반편성' }).waitFor();
    await screenshot(page, 'classmgmt-list');
    const box = new Promise((resolve) => page.once('dialog', (d) => d.accept().then(() => resolve(d.message()))));
    await page.getByRole('button', { name: 'AI 배정 실행' }).click();
    assert.equal(await box, 'AI 분석 결과:\n1반: 김하늘, 박구름\n2반: 이바다, 최별');
    await page.getByText('AI 시뮬레이션 완료!').waitFor();

    // Only loopback addresses were reached: the plug-in calls went to the typed school server.
    const paths = scene.school.requests.map((r) => `${r.method} ${r.path}`);
    assert.ok(paths.includes('POST /api/plugins/classmgmt/sessions/1/auto-assign'));
    const plain = scene.school.requests.find((r) => r.path === '/api/plugins/gatong' && r.method === 'POST');
    assert.equal(plain.authorization, `Bearer tok-${teacher.host}`);
    // The program made every one of them: the browser reached no server itself.
    assert.deepEqual(foreign(scene.program.origin), []);
  } finally {
    await scene.close();
  }
});
