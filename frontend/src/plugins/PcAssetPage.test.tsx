import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fetchRouter } from '../testing/fetchRouter';
import { argsOf, backend, resetBackend } from '../testing/recordingBackend';
import { toastTexts, toasts } from '../testing/toastRecorder';
import { emptyAsset } from './pcAssets';
import { PcAssetPage } from './PcAssetPage';

vi.mock('sonner', async () => (await import('../testing/toastRecorder')).sonnerModule);

const facts = {
  hostname: 'T-301', ip_address: '10.0.0.5', mac_address: 'aa:bb:cc:dd:ee:01', cpu_name: 'Intel i5', cpu_cores: 6, cpu_threads: 12,
  ram_total_gb: 15.6, ram_free_gb: 7.25, gpu_name: '', gpu_memory_mb: 0, disk_free_gb: 120.04, printers: [], monitors: ['LG (27인치)'],
};
const records = Array.from({ length: 25 }, (_, i) => ({
  ...emptyAsset(), id: `p${i + 1}`, hostname: `PC-${i + 1}`, mac_address: `aa:bb:cc:00:00:${String(i).padStart(2, '0')}`, created_at: '2026-03-02T00:00:00Z',
}));

beforeEach(() => {
  resetBackend();
  backend({ GetToken: '', GetAIBenchmark: facts, RenameComputer: (name: unknown) => (name === 'TOO-LONG-NAME-123' ? new Error('이름은 15자 이하여야 합니다.') : `${name}(으)로 변경되었습니다.`) });
  toasts.length = 0;
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe('PC asset page', () => {
  it('shows the own PC and pages 25 records in threes; a search goes back to page 1', async () => {
    fetchRouter({ 'GET /api/plugins/pcinfo': () => [200, records] });
    render(<PcAssetPage user={{ name: '김민수', grade: 3, classNum: 2 }} />);
    await screen.findByText('6C / 12T');
    screen.getByText('여유: 7.3 GB');
    screen.getByText('내장 그래픽');
    screen.getByText('VRAM 없음');
    screen.getByText('연결된 실물 프린터 없음');
    await screen.findByText('총 25개 중 1-10');
    fireEvent.click(screen.getByRole('button', { name: '3' }));
    screen.getByText('총 25개 중 21-25');
    expect(screen.getByRole('button', { name: '다음' })).toHaveProperty('disabled', true);
    fireEvent.change(screen.getByLabelText('검색'), { target: { value: 'AA:BB:CC:00:00:2' } });
    screen.getByText('총 5개 중 1-5');
    fireEvent.change(screen.getByLabelText('검색'), { target: { value: 'nothing' } });
    screen.getByText('검색 결과가 없습니다.');
  });

  it.each([
    ['cancel', null, [], []],
    ['blanks', '   ', [], ['올바른 이름을 입력해주세요.']],
    ['a good name', 'LAB-01', [['LAB-01']], ['LAB-01(으)로 변경되었습니다.']],
    ['a refused name', 'TOO-LONG-NAME-123', [['TOO-LONG-NAME-123']], ['이름은 15자 이하여야 합니다.']],
  ])('renaming: %s', async (_, typed, calls, messages) => {
    fetchRouter({ 'GET /api/plugins/pcinfo': () => [200, []] });
    const prompt = vi.spyOn(window, 'prompt').mockReturnValue(typed as string | null);
    render(<PcAssetPage user={{}} />);
    await screen.findByText('6C / 12T');
    fireEvent.click(screen.getByRole('button', { name: '컴퓨터 이름 변경' }));
    expect(prompt).toHaveBeenCalledWith('변경할 컴퓨터 이름을 입력하세요 (영문/숫자, 최대 15자):', 'T-301');
    await new Promise((r) => setTimeout(r, 20));
    expect(argsOf('RenameComputer')).toEqual(calls);
    expect(toastTexts()).toEqual(messages);
  });

  it('registers the own PC from its facts; a manual record without a MAC is refused before any request', async () => {
    const router = fetchRouter({ 'GET /api/plugins/pcinfo': () => [200, []], 'POST /api/plugins/pcinfo/report': () => [201, {}] });
    render(<PcAssetPage user={{ name: '김민수', department: '정보부', grade: 3, classNum: 2 }} />);
    await screen.findByText('6C / 12T');
    fireEvent.click(screen.getByRole('button', { name: '수동 등록' }));
    fireEvent.change(screen.getByLabelText('호스트명 *'), { target: { value: 'PC-9' } });
    fireEvent.click(screen.getByRole('button', { name: '등록 완료' }));
    expect(toastTexts()).toEqual(['호스트명과 MAC 주소는 필수입니다.']);
    fireEvent.click(screen.getByRole('button', { name: '취소' }));

    fireEvent.click(screen.getByRole('button', { name: '자산 등록하기' }));
    expect(screen.getByLabelText('담당 학년')).toHaveProperty('value', '3');
    fireEvent.click(screen.getByRole('button', { name: '등록 완료' }));
    await waitFor(() => expect(toastTexts()).toContain('자산이 등록되었습니다.'));
    const body = router.sent('POST', '/api/plugins/pcinfo/report')[0].body as Record<string, unknown>;
    expect(body).not.toHaveProperty('id');
    expect(body).toMatchObject({ hostname: 'T-301', ram: '16 GB', location: '3학년 2반', monitors: 'LG (27인치)', os: 'Windows 10/11' });
    await waitFor(() => expect(router.sent('GET', '/api/plugins/pcinfo')).toHaveLength(2));
  });

  it('edits with the MAC locked and shows the server error', async () => {
    const router = fetchRouter({ 'GET /api/plugins/pcinfo': () => [200, [{ ...records[0], monitors: 'LG 27MP (27인치)' }]], 'PUT /api/plugins/pcinfo/p1/label': () => [400, { error: '권한 없음' }] });
    render(<PcAssetPage user={{}} />);
    const link = await screen.findByRole('link', { name: 'LG 27MP (27인치)' });
    expect(link.getAttribute('href')).toBe('https://search.naver.com/search.naver?query=LG%2027MP');
    expect(link.getAttribute('rel')).toContain('noreferrer');
    fireEvent.click(screen.getByRole('button', { name: '편집' }));
    expect(screen.getByLabelText('MAC 주소 *')).toHaveProperty('disabled', true);
    fireEvent.click(screen.getByRole('button', { name: '수정 완료' }));
    await waitFor(() => expect(toastTexts()).toContain('수정 실패: 권한 없음'));
    expect(router.sent('PUT', '/api/plugins/pcinfo/p1/label')[0].body).toMatchObject({ id: 'p1', mac_address: 'aa:bb:cc:00:00:00' });
  });

  it('puts back the sixteen keys of the form only, grade and class as whole numbers', async () => {
    // What a register lists for a row: its own keys, and numbers as another client wrote them.
    const listed = {
      ...records[0], school_id: 'sch-1', owner_user_id: 'u-9', created_at: '2026-03-02T00:00:00Z', last_seen: '2026-03-03T00:00:00Z',
      grade: '3', class_num: 2.0, label: null,
    };
    const router = fetchRouter({ 'GET /api/plugins/pcinfo': () => [200, [listed]], 'PUT /api/plugins/pcinfo/p1/label': () => [200, {}] });
    render(<PcAssetPage user={{}} />);
    fireEvent.click(await screen.findByRole('button', { name: '편집' }));
    fireEvent.click(screen.getByRole('button', { name: '수정 완료' }));
    await waitFor(() => expect(toastTexts()).toContain('정보가 수정되었습니다.'));
    const body = router.sent('PUT', '/api/plugins/pcinfo/p1/label')[0].body as Record<string, unknown>;
    expect(Object.keys(body)).toEqual([
      'id', 'hostname', 'ip_address', 'mac_address', 'os', 'cpu', 'ram', 'location', 'label',
      'grade', 'class_num', 'department', 'user_name', 'printers', 'monitors', 'coordinators',
    ]);
    expect(body).toMatchObject({ id: 'p1', grade: 3, class_num: 2, label: '' });
  });
});
