import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { loadResolvedEndpoints } from '../session/api';
import { backend, resetBackend } from '../testing/recordingBackend';
import { toasts } from '../testing/toastRecorder';
import { StudentWebLoginCard } from './StudentWebLoginCard';

vi.mock('sonner', async () => (await import('../testing/toastRecorder')).sonnerModule);
const drawn = vi.hoisted(() => [] as Array<[string, unknown]>);
vi.mock('./qrImage', () => ({
  drawQr: async (_canvas: HTMLCanvasElement, text: string, look: unknown) => void drawn.push([text, look]),
}));

let clipboard: string[];
beforeEach(() => {
  resetBackend();
  toasts.length = 0;
  drawn.length = 0;
  clipboard = [];
  vi.stubGlobal('navigator', { clipboard: { writeText: async (text: string) => void clipboard.push(text) } });
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

async function copyBoth() {
  fireEvent.click(screen.getByRole('button', { name: '전체 URL 복사' }));
  fireEvent.click(screen.getByRole('button', { name: '복사' }));
  await waitFor(() => expect(clipboard).toHaveLength(2));
}

// The module keeps the first endpoint set it reads, so the built-in case runs first.
describe('student-web login card', () => {
  it('links the built-in student web address without resolved endpoints', async () => {
    backend({ GetResolvedEndpoints: null });
    await loadResolvedEndpoints();
    render(<StudentWebLoginCard />);
    await waitFor(() => expect(drawn).toHaveLength(1));
    expect(drawn[0]).toEqual([
      'https://lumet.kestrowan.app/student/login',
      { width: 200, margin: 2, dark: '#1e293b', light: '#ffffff' },
    ]);
    await copyBoth();
    expect(clipboard).toEqual(['https://lumet.kestrowan.app/student/login', 'lumet.kestrowan.app']);
    expect(toasts).toEqual([
      ['success', '전체 주소가 복사되었습니다'],
      ['success', '주소가 복사되었습니다'],
    ]);
    expect(screen.getByText('0000').tagName).toBe('STRONG');
    expect(screen.getByText('학교 검색 → 학년 / 반 / 번호 / 이름 / PIN').tagName).toBe('STRONG');
  });

  it('keeps one slash before the login path of a resolved address ending in one', async () => {
    backend({ GetResolvedEndpoints: { sync: 'http://127.0.0.157:9000', student_web: ' http://127.0.0.158:8080/ ' } });
    await loadResolvedEndpoints();
    render(<StudentWebLoginCard />);
    await waitFor(() => expect(drawn).toHaveLength(1));
    expect(drawn[0][0]).toBe('http://127.0.0.158:8080/student/login');
    fireEvent.click(screen.getByRole('button', { name: '전체 URL 복사' }));
    await waitFor(() => expect(clipboard).toEqual(['http://127.0.0.158:8080/student/login']));
  });

  it('says so when the clipboard refuses', async () => {
    vi.stubGlobal('navigator', { clipboard: { writeText: async () => Promise.reject(new Error('denied')) } });
    render(<StudentWebLoginCard />);
    fireEvent.click(screen.getByRole('button', { name: '복사' }));
    await waitFor(() => expect(toasts).toEqual([['error', '클립보드에 복사하지 못했습니다.']]));
  });
});
