// A fake administrative web service on a loopback address: it records the feedback reports the
// page posts (answering the browser's CORS preflight), and serves the endpoint list that points
// the program's "admin" address at itself.
import { createServer } from 'node:http';
import { readRequestBody } from './request_body.mjs';

export async function startFakeAdminWeb({ host, reply = { status: 201, body: { ok: true } } }) {
  const reports = [];
  const server = createServer((req, res) => {
    const path = new URL(req.url, 'http://x').pathname;
    const cors = {
      'Access-Control-Allow-Origin': req.headers.origin ?? '*',
      'Access-Control-Allow-Methods': 'POST, OPTIONS',
      'Access-Control-Allow-Headers': 'Content-Type',
    };
    const send = (code, body) => {
      res.writeHead(code, { 'Content-Type': 'application/json', ...cors });
      res.end(typeof body === 'string' ? body : JSON.stringify(body));
    };
    if (path === '/endpoints.json') {
      const base = `http://${host}:${server.address().port}`;
      return send(200, { version: 1, updated_at: '2026-12-16T00:00:00Z', endpoints: { admin: base }, ttl_seconds: 3600 });
    }
    if (path === '/api/feedback' && req.method === 'OPTIONS') return send(204, '');
    if (path === '/api/feedback' && req.method === 'POST') {
      return readRequestBody(req, (body) => {
        reports.push({ headers: req.headers, body: JSON.parse(body) });
        send(service.reply.status, service.reply.body);
      });
    }
    send(404, { error: 'not found' });
  });
  server.maxRequestsPerSocket = 0;
  await new Promise((res) => server.listen(0, host, res));
  const service = {
    reply,
    reports,
    baseUrl: `http://${host}:${server.address().port}`,
    endpointsUrl: `http://${host}:${server.address().port}/endpoints.json`,
    close: () =>
      new Promise((r) => {
        server.close(() => r());
        server.closeAllConnections();
      }),
  };
  return service;
}

// The signed-in teacher opens the feedback page, writes a report and sends it; resolves once the
// page shows its notice, with the notice's text.
export async function sendReportFromPage(page, { title, message, attachScreenshot = true }) {
  await page.locator('.sidebar-item[data-page="feedback"]').click();
  await page.getByRole('heading', { level: 2, name: '의견/오류 접수' }).waitFor();
  await page.getByLabel('제목').fill(title);
  await page.getByLabel('내용').fill(message);
  if (!attachScreenshot) await page.getByLabel('화면 캡처 첨부 (전체 화면)').uncheck();
  await page.getByRole('button', { name: '접수하기' }).click();
  const notice = page.locator('[data-sonner-toast]').last();
  await notice.waitFor();
  return notice.innerText();
}
