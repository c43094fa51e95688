import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fetchRouter } from '../testing/fetchRouter';
import { backend, resetBackend } from '../testing/recordingBackend';
import { toastTexts, toasts } from '../testing/toastRecorder';
import type { InventoryItem, InventoryTransaction } from './inventory';
import { InventoryPage } from './InventoryPage';

vi.mock('sonner', async () => (await import('../testing/toastRecorder')).sonnerModule);

const kList = '/api/core/inventory?category=peequipment';
const rented = (id: number): InventoryTransaction => ({
  id,
  actor_name: `교사${id}`,
  target_class: '3학년 2반',
  action_type: 'rent',
  quantity: 1,
  remark: '',
  status: 'rented',
  action_date: '2026-05-10T01:05:00Z',
});
const ball: InventoryItem = {
  id: 'b1',
  category: 'peequipment',
  name: '축구공 (5호)',
  item_type: 'rental',
  total_quantity: 10,
  current_quantity: 8,
  damaged_quantity: 1,
  photo_json: '',
  transactions: [rented(1), { ...rented(2), status: 'returned', remark: '이상 없음' }],
};
const cones: InventoryItem = { id: 'c1', name: '고깔', item_type: 'consumable', total_quantity: 5, current_quantity: 0, transactions: null };
const user = { name: '김민수', role: 'derezor', grade: 3, classNum: 2 };

function page(routes: Parameters<typeof fetchRouter>[0] = {}, list: InventoryItem[] = [ball, cones]) {
  const router = fetchRouter({ [`GET ${kList}`]: () => [200, list], ...routes });
  render(<InventoryPage user={user} category="peequipment" title="체육 교구 관리" preparePhoto={async () => 'data:image/jpeg;base64,AAA'} />);
  return router;
}

beforeEach(() => {
  resetBackend();
  backend({ GetToken: '' });
  toasts.length = 0;
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe('inventory page', () => {
  it('shows each item with its counts; an item out of stock cannot be used from its row', async () => {
    page();
    await screen.findByText('축구공 (5호)');
    screen.getByText('학생들을 위해 구비된 체육 교구의 수량, 파손 현황 및 대여 내역을 실시간으로 관리합니다.');
    const rows = screen.getAllByRole('listitem');
    within(rows[0]).getByText('대여물품');
    within(rows[0]).getByText('1개');
    within(rows[1]).getByText('소모품');
    within(rows[1]).getByText('5개');
    expect(within(rows[1]).getByText('0').className).toContain('inventory-zero');
    expect(within(rows[1]).getByRole('button', { name: '소모 처리' })).toHaveProperty('disabled', true);
    expect(within(rows[0]).getByRole('button', { name: '대여하기' })).toHaveProperty('disabled', false);
  });

  it('registers an item with its photo and reloads; a blank name is refused', async () => {
    const router = page({ 'POST /api/core/inventory': () => [201, {}] }, []);
    await screen.findByText('등록된 물품이 없습니다');
    fireEvent.click(screen.getByRole('button', { name: '새 물품 등록' }));
    screen.getByRole('dialog', { name: '새 체육 교구 등록' });
    fireEvent.change(screen.getByTestId('inventory-photo'), { target: { files: [new File(['x'], 'a.txt', { type: 'text/plain' })] } });
    await waitFor(() => expect(toastTexts()).toContain('이미지 파일만 업로드할 수 있습니다.'));
    fireEvent.click(screen.getByRole('button', { name: '이 물품 등록 완료' }));
    expect(toastTexts()).toContain('물품명을 입력해주세요.');

    fireEvent.change(screen.getByTestId('inventory-photo'), { target: { files: [new File(['x'], 'a.png', { type: 'image/png' })] } });
    await screen.findByText('사진 변경하기');
    fireEvent.change(screen.getByLabelText('물품명'), { target: { value: ' 줄넘기 ' } });
    fireEvent.change(screen.getByLabelText('초기 수량'), { target: { value: '0' } });
    fireEvent.click(screen.getByLabelText('소모품'));
    screen.getByText('사용 후 일회성 소진');
    expect(screen.queryByText('반납 및 파손 체크 필요')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: '이 물품 등록 완료' }));
    await waitFor(() => expect(toastTexts()).toContain('물품이 등록되었습니다.'));
    expect(router.sent('POST', '/api/core/inventory')[0].body).toEqual({
      category: 'peequipment',
      name: '줄넘기',
      item_type: 'consumable',
      total_quantity: 1,
      photo_json: 'data:image/jpeg;base64,AAA',
    });
    await waitFor(() => expect(router.sent('GET', kList)).toHaveLength(2));
  });

  it.each([
    ['the server error', () => [400, { error: '중복된 물품' }], '등록 실패: 중복된 물품'],
    ['an error without text', () => [500, {}], '등록 실패: 서버 오류'],
    ['an error that is not JSON', () => [502, undefined], '오류가 발생했습니다.'],
  ])('a refused registration shows %s', async (_, reply, message) => {
    page({ 'POST /api/core/inventory': reply as never }, []);
    fireEvent.click(await screen.findByRole('button', { name: '새 물품 등록' }));
    fireEvent.change(screen.getByLabelText('물품명'), { target: { value: '훌라후프' } });
    fireEvent.click(screen.getByRole('button', { name: '이 물품 등록 완료' }));
    await waitFor(() => expect(toastTexts()).toContain(message));
    expect(screen.getByLabelText('물품명')).toHaveProperty('value', '훌라후프');
  });

  it('lends with the user filled in; a quantity above the stock is refused before any request', async () => {
    const router = page({ 'POST /api/core/inventory/b1/transactions': () => [201, {}] });
    fireEvent.click(await screen.findByRole('button', { name: '대여하기' }));
    expect(screen.getByLabelText('이용 학급 (선택)')).toHaveProperty('value', '3학년 2반');
    expect(screen.getByLabelText('대여자 / 대상자 기입')).toHaveProperty('value', '김민수 선생님');
    fireEvent.change(screen.getByLabelText('대여 수량'), { target: { value: '9' } });
    fireEvent.click(screen.getByRole('button', { name: '대여 처리 확정' }));
    expect(toastTexts()).toContain('잔여 수량 범위 내에서 입력해주세요.');
    expect(router.sent('POST', '/api/core/inventory/b1/transactions')).toHaveLength(0);
    await act(async () => {}); // the refused press has ended

    fireEvent.change(screen.getByLabelText('대여 수량'), { target: { value: '8' } });
    fireEvent.click(screen.getByRole('button', { name: '대여 처리 확정' }));
    await waitFor(() => expect(toastTexts()).toContain('대여 처리되었습니다.'));
    expect(router.sent('POST', '/api/core/inventory/b1/transactions')[0].body).toEqual({
      actor_name: '김민수 선생님',
      target_class: '3학년 2반',
      action_type: 'rent',
      quantity: 8,
      remark: '',
    });
    expect(screen.queryByRole('dialog')).toBeNull();
    await waitFor(() => expect(router.sent('GET', kList)).toHaveLength(2));
  });

  it('a return replaces the item in the list and the open history; a cancelled prompt sends nothing', async () => {
    const afterReturn: InventoryItem = {
      ...ball,
      current_quantity: 8,
      damaged_quantity: 2,
      transactions: [{ ...rented(1), status: 'damaged', remark: '바람 빠짐' }, ball.transactions![1]],
    };
    const router = page({ 'PUT /api/core/inventory/transactions/1/return': () => [200, afterReturn] });
    fireEvent.click((await screen.findAllByRole('button', { name: '내역 보기' }))[0]);
    const dialog = screen.getByRole('dialog', { name: '축구공 (5호) 처리 내역' });
    within(dialog).getByText('대여중 (미반납)');
    within(dialog).getByText('정상 반납(완료)');
    expect(within(dialog).getAllByText('추가 작업 없음')).toHaveLength(1);

    const prompt = vi.spyOn(window, 'prompt').mockReturnValueOnce(null).mockReturnValueOnce(' 바람 빠짐 ');
    fireEvent.click(within(dialog).getByRole('button', { name: '파손 처리' }));
    expect(prompt).toHaveBeenLastCalledWith('파손 처리합니다.\n메모를 추가하시려면 입력하세요 (선택안함 시 공백 제출)');
    expect(router.sent('PUT', '/api/core/inventory/transactions/1/return')).toHaveLength(0);
    await act(async () => {}); // the refused press has ended

    fireEvent.click(within(dialog).getByRole('button', { name: '파손 처리' }));
    await waitFor(() => expect(toastTexts()).toContain('파손 처리되었습니다.'));
    expect(router.sent('PUT', '/api/core/inventory/transactions/1/return')[0].body).toEqual({ is_damaged: true, remark: '바람 빠짐' });
    within(dialog).getByText('파손 (완료)');
    expect(within(dialog).queryByRole('button', { name: '파손 처리' })).toBeNull();
    expect(screen.getAllByRole('listitem')[0].textContent).toContain('2개');
    expect(router.sent('GET', kList)).toHaveLength(1);
  });

  it('shows twelve transactions on pages of 10 and 2', async () => {
    const many = { ...ball, transactions: Array.from({ length: 12 }, (_, i) => ({ ...rented(i + 1), status: 'returned' })) };
    page({}, [many]);
    fireEvent.click(await screen.findByRole('button', { name: '내역 보기' }));
    const dialog = screen.getByRole('dialog');
    expect(within(dialog).getAllByText('추가 작업 없음')).toHaveLength(10);
    within(dialog).getByText('1 / 2');
    expect(within(dialog).getByRole('button', { name: '이전 페이지' })).toHaveProperty('disabled', true);
    fireEvent.click(within(dialog).getByRole('button', { name: '다음 페이지' }));
    expect(within(dialog).getAllByText('추가 작업 없음')).toHaveLength(2);
    within(dialog).getByText('3학년 2반 교사12');
    expect(within(dialog).getByRole('button', { name: '다음 페이지' })).toHaveProperty('disabled', true);
  });

  it.each([
    ['a refused list', () => [500, {}], '목록을 불러오지 못했습니다.'],
    ['an unreachable server', () => new Error('down'), '네트워크 오류가 발생했습니다.'],
  ])('%s is told', async (_, reply, message) => {
    fetchRouter({ [`GET ${kList}`]: reply as never });
    render(<InventoryPage user={user} category="peequipment" title="체육 교구 관리" />);
    await waitFor(() => expect(toastTexts()).toEqual([message]));
  });

  it.each([
    ['peequipment', 'schoolsupplies'],
    ['schoolsupplies', 'peequipment'],
  ])('a failed read on %s after %s shows neither page the other list', async (second, first) => {
    const listed = { peequipment: ball, schoolsupplies: { ...cones, id: 's1', name: '가위', category: 'schoolsupplies' } };
    fetchRouter({
      [`GET /api/core/inventory?category=${first}`]: () => [200, [listed[first as keyof typeof listed]]],
      [`GET /api/core/inventory?category=${second}`]: () => [500, {}],
    });
    const { rerender } = render(<InventoryPage user={user} category={first} title="첫 화면" />);
    await screen.findByText(listed[first as keyof typeof listed].name);
    rerender(<InventoryPage user={user} category={second} title="다른 화면" />);
    await waitFor(() => expect(toastTexts()).toEqual(['목록을 불러오지 못했습니다.']));
    screen.getByText('등록된 물품이 없습니다');
    expect(screen.queryByText(listed[first as keyof typeof listed].name)).toBeNull();
    expect(screen.queryByRole('button', { name: '대여하기' })).toBeNull();
  });

  it('deletes only after the question is confirmed', async () => {
    const router = page({ 'DELETE /api/core/inventory/b1': () => [200, {}] });
    const confirm = vi.spyOn(window, 'confirm').mockReturnValueOnce(false).mockReturnValueOnce(true);
    fireEvent.click((await screen.findAllByRole('button', { name: '물품 삭제' }))[0]);
    expect(confirm).toHaveBeenCalledWith('정말 삭제하시겠습니까? (삭제된 물품의 대여/파손 기록도 모두 삭제됩니다)');
    expect(router.sent('DELETE', '/api/core/inventory/b1')).toHaveLength(0);
    await act(async () => {}); // the refused press has ended
    fireEvent.click(screen.getAllByRole('button', { name: '물품 삭제' })[0]);
    await waitFor(() => expect(toastTexts()).toContain('물품이 삭제되었습니다.'));
    await waitFor(() => expect(router.sent('GET', kList)).toHaveLength(2));
  });
});
