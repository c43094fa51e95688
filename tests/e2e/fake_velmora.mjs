// The school server's velmora side for end-to-end tests: sent documents, the recipients' rows,
// the user list and a WebSocket relay of sync frames. Callers are known by their bearer token
// (`users` maps a token to a user of the list); a token made by `expiringToken` is refused once
// its time is up, or at once after `expireTokens()`. Mounted by the fake school server.
import { createHash } from 'node:crypto';

// A token shaped as the school server's (three Base64URL parts, `exp` in seconds), so the
// page can tell how long it still holds.
export function expiringToken(user, seconds = 3600) {
  const part = (value) => Buffer.from(JSON.stringify(value)).toString('base64url');
  const exp = Math.floor(Date.now() / 1000) + seconds;
  return `${part({ alg: 'HS256', typ: 'JWT' })}.${part({ sub: String(user.id), exp })}.${part('fake-signature')}`;
}

function expiry(token) {
  try {
    const exp = JSON.parse(Buffer.from(token.split('.')[1] ?? '', 'base64url').toString()).exp;
    return typeof exp === 'number' ? exp : null;
  } catch {
    return null;
  }
}

const kWsGuid = '258EAFA5-E914-47DA-95CA-C5AB0DC85B11';
const kBase = '/api/plugins/velmora';

function wsFrame(text) {
  const payload = Buffer.from(text);
  const n = payload.length;
  let head;
  if (n < 126) head = Buffer.from([0x81, n]);
  else if (n < 65536) head = Buffer.from([0x81, 126, n >> 8, n & 255]);
  else {
    head = Buffer.alloc(10);
    head[0] = 0x81;
    head[1] = 127;
    head.writeBigUInt64BE(BigInt(n), 2);
  }
  return Buffer.concat([head, payload]);
}

function parse(text, fallback) {
  try {
    return JSON.parse(text);
  } catch {
    return fallback;
  }
}

export function fakeVelmora({ users = {} } = {}) {
  const docs = [];
  const rows = [];
  // Each open socket with the user it was opened for.
  const sockets = new Map();
  let nextId = 1;
  let expired = false;
  const everyone = [...new Map(Object.values(users).map((u) => [u.id, u])).values()];
  const holder = (token) => {
    const user = users[token ?? ''];
    if (!user || expired) return undefined;
    const exp = expiry(token);
    return exp !== null && exp * 1000 <= Date.now() ? undefined : user;
  };
  const caller = (entry) => holder((entry.authorization ?? '').replace(/^Bearer /, ''));
  const syncs = [];
  const now = () => new Date().toISOString();
  // Users whose network is down: their sockets drop and their requests fail until restored.
  const cut = new Set();
  // While set, every sync post is refused with 500 and changes nothing.
  let refusingSyncs = false;

  const signatureView = (row) => {
    const user = everyone.find((u) => u.id === row.user_id) ?? {};
    return { id: row.id, user: { name: user.name, role: user.role }, is_signed: row.is_signed, signed_at: row.signed_at, form_data_json: row.form_data_json };
  };
  const receivedView = (row) => {
    const doc = docs.find((d) => d.id === row.doc_id);
    return {
      id: row.id,
      title: doc.title,
      status: doc.status,
      created_at: doc.created_at,
      is_signed: row.is_signed,
      fields_json: doc.fields_json,
      form_data_json: row.form_data_json,
      strokes_json: '',
      shared_state_json: doc.shared_state_json,
      background_url: doc.background_url,
      background_images_json: doc.background_images_json,
    };
  };
  // A change of a shared document reaches every recipient's socket under the id of that
  // recipient's own entry, which is the id the page knows the document by.
  const relay = (doc, kind, data, from) => {
    for (const [socket, user] of sockets) {
      const row = rows.find((r) => r.doc_id === doc.id && r.user_id === user.id);
      if (!row) continue;
      const payload = { action: 'velmora_sync', doc_id: row.id, kind, data, from };
      socket.write(wsFrame(JSON.stringify({ type: 'plugin_event', plugin_id: 'velmora', payload })));
    }
  };

  // Answers a velmora request; false when the path is not one of them.
  function handle(entry, url, send) {
    const user = caller(entry);
    const { method, path } = entry;
    if (method === 'GET' && path === '/api/core/users' && new URL(url, 'http://x').searchParams.get('role') === 'derezor') {
      send(200, { users: everyone });
      return true;
    }
    if (!path.startsWith(kBase)) return false;
    if (!user) {
      send(401, { error: 'invalid token' });
      return true;
    }
    if (cut.has(user.id)) return send(503, { error: 'unreachable' }), true;
    const parts = path.slice(kBase.length).split('/').filter(Boolean).map(decodeURIComponent);
    const body = parse(entry.body, {});
    const docOf = (id) => docs.find((d) => String(d.id) === id && d.owner === user.id);
    const rowOf = (id) => rows.find((r) => String(r.id) === id && r.user_id === user.id);

    if (parts.length === 0 && method === 'GET') return send(200, docs.filter((d) => d.owner === user.id)), true;
    if (parts.length === 0 && method === 'POST') {
      const doc = { ...body, id: nextId++, owner: user.id, status: 'pending', created_at: now(), shared_state_json: '' };
      docs.push(doc);
      for (const target of body.target_user_ids ?? []) rows.push({ id: nextId++, doc_id: doc.id, user_id: target, is_signed: false, signed_at: null, form_data_json: '' });
      return send(201, { id: doc.id }), true;
    }
    if (parts[0] === 'sign') {
      if (parts.length === 1 && method === 'GET') return send(200, rows.filter((r) => r.user_id === user.id).map(receivedView)), true;
      const row = rowOf(parts[1]);
      if (!row) return send(404, { error: 'not found' }), true;
      const doc = docs.find((d) => d.id === row.doc_id);
      if (parts.length === 2 && method === 'DELETE') return rows.splice(rows.indexOf(row), 1), send(200, {}), true;
      if (parts[2] === 'submit' && method === 'POST') {
        if (doc.status === 'recalled') return send(409, { error: '회수된 문서입니다' }), true;
        Object.assign(row, { is_signed: true, signed_at: now(), form_data_json: body.form_data_json, signature_image_url: body.signature_image_url });
        if (rows.filter((r) => r.doc_id === doc.id).every((r) => r.is_signed)) doc.status = 'completed';
        return send(200, {}), true;
      }
      if (parts[2] === 'sync' && method === 'POST') {
        if (refusingSyncs) return send(500, { error: 'sync failed' }), true;
        doc.shared_state_json = JSON.stringify(body.data ?? {});
        syncs.push({ doc_id: doc.id, from: user.id, kind: body.kind, data: body.data });
        relay(doc, body.kind, body.data, user.id);
        return send(200, {}), true;
      }
      return false;
    }
    const doc = docOf(parts[0]);
    if (!doc) return send(404, { error: 'not found' }), true;
    if (parts.length === 1 && method === 'GET') return send(200, doc), true;
    if (parts.length === 1 && method === 'DELETE') return docs.splice(docs.indexOf(doc), 1), send(200, {}), true;
    if (parts[1] === 'recall' && method === 'PUT') {
      if (doc.status === 'recalled') return send(409, { error: '이미 회수된 문서입니다' }), true;
      doc.status = 'recalled';
      return send(200, {}), true;
    }
    if (parts[1] === 'signatures' && method === 'GET') return send(200, rows.filter((r) => r.doc_id === doc.id).map(signatureView)), true;
    return false;
  }

  // The relay: a socket whose token is unknown hears an error frame and is closed.
  function upgrade(req, socket) {
    const url = new URL(req.url, 'http://x');
    if (url.pathname !== '/ws/connect') return socket.destroy();
    const user = holder(url.searchParams.get('token'));
    if (user && cut.has(user.id)) return socket.destroy();
    const accept = createHash('sha1').update(`${req.headers['sec-websocket-key']}${kWsGuid}`).digest('base64');
    socket.write(`HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: ${accept}\r\n\r\n`);
    socket.on('error', () => sockets.delete(socket));
    // A close frame from the page is answered with one; other frames from the page are not read.
    socket.on('data', (bytes) => {
      if ((bytes[0] & 0x0f) === 0x8) socket.end(Buffer.from([0x88, 0]));
    });
    socket.on('close', () => sockets.delete(socket));
    if (!user) {
      socket.end(wsFrame(JSON.stringify({ error: 'invalid token' })));
      return undefined;
    }
    sockets.set(socket, user);
    return undefined;
  }

  const closeSockets = () => [...sockets.keys()].forEach((s) => s.destroy());
  return {
    handle,
    upgrade,
    docs,
    rows,
    syncs,
    closeSockets,
    openSockets: () => sockets.size,
    // Every token is refused from now on and the open sockets drop.
    expireTokens: () => {
      expired = true;
      closeSockets();
    },
    reviveTokens: () => {
      expired = false;
    },
    cutOff: (userId) => {
      cut.add(userId);
      for (const [socket, user] of sockets) if (user.id === userId) socket.destroy();
    },
    reconnect: (userId) => cut.delete(userId),
    refuseSyncs: (on) => {
      refusingSyncs = on;
    },
  };
}
