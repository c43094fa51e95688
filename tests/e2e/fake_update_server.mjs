// A fake sync/update server on a loopback address: the status record, the update manifest and
// the installer with its checksum file, all on its own origin. The manifest answers 503 until
// the test publishes a version, so that the program's own start-up check finds nothing.
import { createHash } from 'node:crypto';
import { createServer } from 'node:http';

export async function startFakeUpdateServer({ host, status = null }) {
  const requests = [];
  let published = null;
  const server = createServer((req, res) => {
    const path = new URL(req.url, 'http://x').pathname;
    requests.push({ method: req.method, path, userAgent: req.headers['user-agent'] ?? '' });
    const send = (code, body, type = 'application/json') => {
      res.writeHead(code, { 'Content-Type': type });
      res.end(body);
    };
    if (path === '/api/v1/system/status') return status ? send(200, JSON.stringify(status)) : send(404, '');
    if (path === '/api/update/derezor/latest') {
      if (!published) return send(503, 'not yet');
      const base = `http://${host}:${server.address().port}`;
      return send(200, JSON.stringify({
        app: 'derezor',
        version: published.version,
        published_at: '2026-12-16T00:00:00Z',
        installer_url: `${base}/files/setup.exe`,
        checksum_url: `${base}/files/setup.exe.sha256`,
        notes: '',
      }));
    }
    if (path === '/files/setup.exe' && published) return send(200, published.served, 'application/octet-stream');
    if (path === '/files/setup.exe.sha256' && published) {
      const digest = createHash('sha256').update(published.installer).digest('hex').toUpperCase();
      return send(200, `${digest}  kestrowan_derezor_setup_${published.version}.exe\n`, 'text/plain');
    }
    send(404, '');
  });
  await new Promise((res) => server.listen(0, host, res));
  return {
    baseUrl: `http://${host}:${server.address().port}`,
    requests,
    count: (path) => requests.filter((r) => r.path === path).length,
    // `served` differs from `installer` to stand for a tampered download.
    publish(version, installer, served = installer) {
      published = { version, installer, served };
    },
    close: () => new Promise((res) => server.close(res)),
  };
}
