// For tests: live sync's side of the school server. A socket the test opens, feeds and drops,
// the frame the server relays for a post, and the deps of a signed-in program whose sockets
// land in a list the test reads.
import type { SocketLike, SyncDeps } from './liveSync';

export class FakeSocket implements SocketLike {
  readyState = 0;
  onopen: SocketLike['onopen'] = null;
  onmessage: SocketLike['onmessage'] = null;
  onclose: SocketLike['onclose'] = null;
  onerror: SocketLike['onerror'] = null;
  closed = false;
  constructor(readonly url = '') {}
  close() {
    this.closed = true;
    this.readyState = 3;
  }
  // The server took the connection.
  open() {
    this.readyState = 1;
    this.onopen?.(new Event('open'));
  }
  frame(value: unknown) {
    this.onmessage?.({ data: typeof value === 'string' ? value : JSON.stringify(value) });
  }
  drop() {
    this.readyState = 3;
    this.onclose?.(new Event('close'));
  }
}

// A snapshot post of document `docId` as the server hands it to the document's sockets.
export const syncFrame = (docId: string | number, data: unknown, payload: Record<string, unknown> = {}) => ({
  type: 'plugin_event',
  plugin_id: 'velmora',
  payload: { action: 'velmora_sync', doc_id: docId, kind: 'snapshot', data, ...payload },
});

// A signed-in program whose token never runs out, on the school server at the pages' address:
// posts succeed, the server holds no shared state yet, and every socket opened joins `sockets`.
// A test replaces the parts it plays.
export function fakeSyncDeps(sockets: FakeSocket[], over: Partial<SyncDeps> = {}): SyncDeps {
  return {
    apiBase: () => 'http://127.0.0.1:5200',
    getToken: async () => 'tok',
    tokenWillExpireSoon: async () => false,
    refreshAccessToken: async () => true,
    openSocket: (url: string) => {
      const socket = new FakeSocket(url);
      sockets.push(socket);
      return socket;
    },
    postSync: async () => {},
    readShared: async () => null,
    announceExpired: () => {},
    ...over,
  };
}
