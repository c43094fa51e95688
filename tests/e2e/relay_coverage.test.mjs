// The profile page and a knowledge file upload reach the school server only through the
// program's relay, with the teacher's bearer header; a wiki page whose Markdown points pictures at
// the program's own bridge paths shows their alt texts and leaves the page answered.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { callFromPage, launchBrowser, makeProfile, startProgram, tearDown } from './harness.mjs';
import { knowledgeAndLinkRoutes, loopbackPage, signedInPage, signInAtSchool, startFakeSchoolServer } from './fake_school_server.mjs';
import { startFakeModelServer } from './fake_model_server.mjs';

const kTriples = JSON.stringify([{ subject: '현장 체험', predicate: '포함한다', object: '안전 교육' }]);

test('the profile page saves its fields and the password through the relay', async () => {
  const teacher = { host: '127.0.11.1', id: 'profile@school.test', password: 'pw-profile-1' };
  const profile = makeProfile();
  const school = await startFakeSchoolServer({
    host: teacher.host,
    accounts: { [teacher.id]: { password: teacher.password, token: 'tok-profile' } },
  });
  const browser = await launchBrowser();
  const program = await startProgram({ profile });
  try {
    const { page, foreign } = await signedInPage(browser, program, teacher);
    await page.locator('.sidebar-user').click();
    await page.getByRole('heading', { name: '내 프로필 수정' }).waitFor();
    // What the page shows came from the sign-in answer it read through the relay.
    assert.equal(await page.getByLabel('이름').inputValue(), '김교사');
    await page.getByLabel('교실(내선) 전화번호').fill('02-555-0101');
    await page.getByRole('button', { name: '프로필 저장' }).click();
    await page.getByText('프로필 정보가 성공적으로 수정되었습니다.').waitFor();

    await page.getByRole('tab', { name: '비밀번호 변경' }).click();
    await page.getByLabel('현재 비밀번호').fill(teacher.password);
    await page.getByLabel('새 비밀번호 (8자 이상)').fill('pw-profile-2');
    await page.getByLabel('새 비밀번호 확인').fill('pw-profile-2');
    await page.getByRole('button', { name: '비밀번호 변경' }).last().click();
    await page.getByText('비밀번호가 성공적으로 변경되었습니다.').waitFor();

    const puts = school.requests.filter((r) => r.method === 'PUT');
    assert.deepEqual(puts.map((r) => [r.path, r.authorization]), [
      ['/api/core/users/u-7', 'Bearer tok-profile'],
      ['/api/core/users/u-7/password', 'Bearer tok-profile'],
    ]);
    assert.equal(JSON.parse(puts[0].body).class_phone, '02-555-0101');
    assert.deepEqual(JSON.parse(puts[1].body), { old_password: teacher.password, new_password: 'pw-profile-2' });
    assert.deepEqual(foreign(program.origin), []);
  } finally {
    await tearDown(browser, program, school, profile);
  }
});

test('a file upload goes through the relay as a form and its wiki page keeps bridge pictures as text', async () => {
  const teacher = { host: '127.0.11.2', id: 'upload@school.test', password: 'pw-upload-1' };
  const hostile = [...Array(8).keys()].map(() => '![a](/bridge/events)').join(' ') + ' ![b](/bridge/call/GetAPIBase) ![c](/logo.svg)';
  const wiki = `## 주제: 현장 체험\n\n1. 출발은 9시입니다.\n\n${hostile}`;
  const profile = makeProfile();
  const state = knowledgeAndLinkRoutes();
  const uploads = [];
  state.routes['POST /api/plugins/knowledge/docs'] = (entry) => {
    uploads.push(entry);
    const doc = {
      id: `kd-up-${uploads.length}`,
      title: '현장 체험 안내',
      source_type: 'file',
      original_filename: 'trip.txt',
      file_url: '',
      markdown_content: '현장 체험 학습은 9시에 출발합니다. 학생은 안전 교육을 먼저 받습니다.',
      created_at: new Date().toISOString(),
      user: { name: '김교사', grade: 3, class_num: 2 },
    };
    state.docs.unshift(doc);
    return [201, doc];
  };
  const school = await startFakeSchoolServer({
    host: teacher.host,
    accounts: { [teacher.id]: { password: teacher.password, token: 'tok-upload' } },
    routes: state.routes,
    aiProxy: (entry) => (entry.body.includes('온톨로지') ? kTriples : wiki),
  });
  const models = await startFakeModelServer({ host: '127.0.11.3', models: ['nomic-embed-text'] });
  const browser = await launchBrowser();
  const program = await startProgram({ profile, env: { OLLAMA_HOST: models.url } });
  try {
    const { page, foreign } = await loopbackPage(browser);
    const pictures = [];
    page.on('request', (request) => {
      if (request.resourceType() === 'image') pictures.push(new URL(request.url()).pathname);
    });
    await page.goto(program.launchUrl, { waitUntil: 'domcontentloaded' });
    await signInAtSchool(page, teacher);
    await page.getByRole('button', { name: '업무 관련', exact: true }).click();
    await page.locator('[data-page="knowledge"]').click();
    await page.getByRole('tab', { name: /새 문서 추가/ }).click();
    await page.getByTestId('knowledge-file-input').setInputFiles({
      name: 'trip.txt',
      mimeType: 'text/plain',
      buffer: Buffer.from('현장 체험 학습은 9시에 출발합니다. 학생은 안전 교육을 먼저 받습니다.\n', 'utf8'),
    });
    await page.getByText('변환 완료 문서 목록').waitFor();
    await page.getByRole('button', { name: '지식베이스에 등록' }).click();
    await page.getByText('1개의 문서가 지식베이스에 성공적으로 등록되었습니다.').waitFor();

    assert.equal(uploads.length, 1);
    const [upload] = uploads;
    assert.equal(upload.authorization, 'Bearer tok-upload');
    // The form arrived whole: its fields and the file's own bytes under its name.
    assert.match(upload.body, /name="source_type"\r\n\r\nfile\r\n/);
    assert.match(upload.body, /name="file"; filename="trip.txt"/);
    assert.ok(upload.body.includes('현장 체험 학습은 9시에 출발합니다.'), 'the file did not arrive');

    await page.getByRole('tab', { name: /위키검색/ }).click();
    await page.getByRole('button', { name: /현장 체험/ }).first().click({ timeout: 30000 });
    const shown = page.locator('.knowledge-wiki-page');
    await shown.getByText('출발은 9시입니다.', { exact: false }).first().waitFor();
    assert.equal(await shown.getByText('a', { exact: true }).count(), 8);
    await shown.getByText('b', { exact: true }).waitFor();
    assert.equal(await shown.locator('img[alt="a"], img[alt="b"]').count(), 0);
    const logo = shown.locator('img.md-image[alt="c"]');
    await logo.waitFor();
    await page.waitForFunction((img) => img.complete && img.naturalWidth > 0, await logo.elementHandle());
    assert.ok('result' in (await callFromPage(page, 'GetAppVersion')), 'the bound call went unanswered');
    assert.deepEqual([...new Set(pictures)], ['/logo.svg']);
    assert.deepEqual(foreign(program.origin), []);
  } finally {
    await tearDown(browser, program, school, models, profile);
  }
});
