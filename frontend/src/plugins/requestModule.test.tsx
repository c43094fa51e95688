// The PC asset, facility, handover and inventory pages reach the school server through the
// request module: its base address, its bearer rule, and the connection state the banner and the
// offline mark follow.
import { act, cleanup, render } from '@testing-library/react';
import type { ReactElement } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SCHOOL_RELAY } from '../session/api';
import { fetchRouter } from '../testing/fetchRouter';
import { backend, resetBackend } from '../testing/recordingBackend';
import { FacilityReservationPage } from './FacilityReservationPage';
import { HandoverPage } from './HandoverPage';
import { InventoryPage } from './InventoryPage';
import { PcAssetPage } from './PcAssetPage';

vi.mock('sonner', async () => (await import('../testing/toastRecorder')).sonnerModule);

const pages: [string, () => ReactElement, string][] = [
  ['PC assets', () => <PcAssetPage user={{}} />, 'GET /api/plugins/pcinfo'],
  ['facilities', () => <FacilityReservationPage />, 'GET /api/plugins/resourcemgmt/facilities'],
  ['handovers', () => <HandoverPage />, 'GET /api/plugins/schooladmin/handovers/received'],
  ['inventory', () => <InventoryPage user={{}} category="schoolsupplies" title="학교 준비물 관리" />, 'GET /api/core/inventory?category=schoolsupplies'],
];

let clock = Date.parse('2026-03-02T00:00:00Z');
const settle = () =>
  act(async () => {
    await new Promise((r) => setTimeout(r, 20));
  });

beforeEach(() => {
  resetBackend();
  vi.spyOn(console, 'error').mockImplementation(() => {});
  // Apart from the one before, so the module's window for repeated announcements is over.
  vi.useFakeTimers({ toFake: ['Date'] });
  clock += 60_000;
  vi.setSystemTime(clock);
  window.dispatchEvent(new Event('server-online'));
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe('the request module', () => {
  it.each(pages)('%s: a server that cannot be reached marks the connection offline', async (_, page, list) => {
    backend({ GetToken: '', GetAIBenchmark: {} });
    const offline = vi.fn();
    window.addEventListener('server-offline', offline);
    fetchRouter({ [list]: () => new Error('getaddrinfo ENOTFOUND school.invalid') });
    render(page());
    await settle();
    window.removeEventListener('server-offline', offline);
    expect(offline).toHaveBeenCalledTimes(1);
  });

  it.each(pages)('%s: the base address and the bearer rule of the module', async (_, page, list) => {
    backend({ GetToken: 'tok-1', GetAIBenchmark: {} });
    const router = fetchRouter({ [list]: () => [200, []] });
    render(page());
    await settle();
    const [method, path] = list.split(' ');
    const [sent] = router.sent(method, path);
    expect(sent.url).toBe(`${SCHOOL_RELAY}${path}`);
    expect(sent.headers.get('Authorization')).toBe('Bearer tok-1');
  });

  it('sends no bearer header without a token', async () => {
    backend({ GetToken: '' });
    const router = fetchRouter({ 'GET /api/plugins/schooladmin/handovers/received': () => [200, []] });
    render(<HandoverPage />);
    await settle();
    expect(router.requests[0].headers.has('Authorization')).toBe(false);
  });
});
