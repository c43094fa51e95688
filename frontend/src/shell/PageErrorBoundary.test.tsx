import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../bridge', () => import('../testing/fakeBridge'));

// A page that fails as a malformed stored record makes a page fail: while it renders.
vi.mock('./pageRegistry', () => {
  const Broken = (): never => {
    throw new TypeError('a.trim is not a function');
  };
  return {
    PAGE_COMPONENTS: {
      dashboard: () => <p>대시보드 화면</p>,
      resourcemgmt: () => <Broken />,
      todo: () => <p>투두 화면</p>,
    },
  };
});

import { Layout } from './Layout';
import type { UserRecord } from '../ui/user';
import * as fake from '../testing/fakeBridge';

const teacher: UserRecord = { id: 'u1', name: '김교사', school: '케스트로완초', role: 'derezor', grade: 3, classNum: 2, mode: 'school' };

const item = (pageId: string) => {
  const found = document.querySelector<HTMLElement>(`.sidebar-item[data-page="${pageId}"]`);
  if (!found) throw new Error(`no sidebar item ${pageId}`);
  return found;
};

beforeEach(() => {
  fake.App.GetLockTimeout = async () => 5;
  fake.App.GetAppVersion = async () => 'v1.0.0';
  vi.stubGlobal('fetch', vi.fn(async () => new Response('[]', { status: 200 })));
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  fake.clearApp();
});

describe('a page that fails', () => {
  it('shows the message in its place; the sidebar still opens other pages and the way back leads to the dashboard', async () => {
    render(
      <Layout
        user={teacher}
        onLogout={() => {}}
        onUpdateUser={() => {}}
        onBackToModeChoice={() => {}}
        onSwitchMode={async () => {}}
        onPersonalProfileUpdated={() => {}}
      />,
    );
    await screen.findByText('대시보드 화면');
    for (const group of document.querySelectorAll<HTMLElement>('.sidebar-section-title[aria-expanded="false"]')) fireEvent.click(group);

    await act(async () => fireEvent.click(item('resourcemgmt')));
    expect(screen.getByRole('alert').textContent).toContain('이 화면을 표시하는 중 문제가 발생했습니다.');
    // The frame is still there.
    item('todo');

    await act(async () => fireEvent.click(item('todo')));
    screen.getByText('투두 화면');
    expect(screen.queryByRole('alert')).toBeNull();

    await act(async () => fireEvent.click(item('resourcemgmt')));
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '대시보드로 돌아가기' })));
    screen.getByText('대시보드 화면');
    expect(screen.queryByRole('alert')).toBeNull();
  });
});
