import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { LUMET_SHORT_ADDRESS } from '../session/api';
import { fetchRouter, type Route } from '../testing/fetchRouter';
import { backend, resetBackend } from '../testing/recordingBackend';
import { toasts, toastTexts } from '../testing/toastRecorder';
import { AssignmentEditor } from './AssignmentEditor';

vi.mock('sonner', async () => (await import('../testing/toastRecorder')).sonnerModule);

const kPath = '/api/assignments/5';
const pages = ['data:image/webp;base64,UDE=', 'data:image/webp;base64,UDI=', 'data:image/webp;base64,UDM='];
const stored = [
  { id: 'q_1_1', type: 'essay', page: 1, x: 90, y: 80, width: 340, height: 120, prompt: '설명하시오', points: 20, correct_answer: '빛' },
  { id: 'q_1_2', type: 'ox', page: 2, x: 90, y: 80, width: 230, height: 58, prompt: '', points: 0, correct_answer: 'O' },
];
const record = { title: '1단원 평가', background_images_json: JSON.stringify(pages), questions_json: JSON.stringify(stored) };

beforeEach(() => {
  resetBackend();
  backend({ GetToken: '' });
  toasts.length = 0;
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

function scene(routes: Record<string, Route> = {}) {
  const router = fetchRouter({
    [`GET ${kPath}`]: () => [200, record],
    [`PUT ${kPath}`]: () => [200, {}],
    [`POST ${kPath}/publish`]: () => [200, {}],
    ...routes,
  });
  const onClose = vi.fn();
  render(<AssignmentEditor user={{}} assignmentId={5} onClose={onClose} />);
  return { router, onClose };
}

describe('the assignment editor', () => {
  it('saves a multi-page assessment with every page and its questions as loaded', async () => {
    const { router } = scene();
    screen.getByText('로딩 중...');
    await screen.findByText('과제 편집기: 1단원 평가');
    screen.getByRole('button', { name: '서술형 (20점)' });
    // O/X has no editor tool but keeps its name.
    screen.getByRole('button', { name: 'O/X' });
    fireEvent.click(screen.getByRole('button', { name: '저장 및 배포' }));
    await screen.findByRole('dialog', { name: '과제 배포 완료' });
    const put = router.sent('PUT', kPath)[0].body as Record<string, string>;
    expect(JSON.parse(put.background_images_json)).toEqual(pages);
    expect(JSON.parse(put.questions_json)).toEqual(stored);
    expect(put.title).toBe('1단원 평가');
    expect(router.sent('POST', `${kPath}/publish`)[0].body).toEqual({ publish: true });
    expect(toastTexts()).toEqual([`과제가 ${LUMET_SHORT_ADDRESS}로 배포되었습니다.`]);
    expect(screen.getByLabelText('배포 링크')).toHaveProperty('value', `https://${LUMET_SHORT_ADDRESS}/student/dashboard/assignments/5`);
  });

  it.each([
    ['no page', '[]', []],
    ['an unreadable list', 'not json', []],
  ])('saves a picked background over %s as the only page', async (_name, background, before) => {
    const { router } = scene({ [`GET ${kPath}`]: () => [200, { ...record, background_images_json: background, questions_json: '[]' }] });
    await screen.findByText('여기에 배경 문서(이미지)를 업로드하세요.');
    expect(before).toEqual([]);
    fireEvent.change(screen.getByLabelText('배경 이미지'), { target: { files: [new File(['img'], 'bg.png', { type: 'image/png' })] } });
    await waitFor(() => expect(screen.queryByText('여기에 배경 문서(이미지)를 업로드하세요.')).toBeNull());
    fireEvent.click(screen.getByRole('button', { name: '저장 및 배포' }));
    await screen.findByRole('dialog', { name: '과제 배포 완료' });
    expect(JSON.parse((router.sent('PUT', kPath)[0].body as Record<string, string>).background_images_json)).toEqual([`data:image/png;base64,${btoa('img')}`]);
  });

  it('adds widgets of the tool bar, edits and removes the selected one', async () => {
    const { router } = scene({ [`GET ${kPath}`]: () => [200, { title: '과제', background_images_json: '[]', questions_json: '[]' }] });
    await screen.findByText('캔버스에서 문제를 선택하면 속성을 편집할 수 있습니다.');
    fireEvent.click(screen.getByRole('button', { name: '객관식 추가' }));
    const panel = screen.getByRole('complementary', { name: '문제 속성' });
    fireEvent.change(within(panel).getByLabelText('선택지 갯수 (예: 5지선다)'), { target: { value: '4' } });
    fireEvent.change(within(panel).getByLabelText('정답'), { target: { value: '3' } });
    fireEvent.change(within(panel).getByLabelText('배점'), { target: { value: 'x' } });
    screen.getByRole('button', { name: '객관식' });
    fireEvent.click(screen.getByRole('button', { name: '서술형 추가' }));
    within(panel).getByText('서술형 문제는 교사가 직접 읽고 수기 채점해야 합니다.');
    fireEvent.click(within(panel).getByRole('button', { name: '위젯 삭제' }));
    fireEvent.click(screen.getByRole('button', { name: '저장 및 배포' }));
    await screen.findByRole('dialog', { name: '과제 배포 완료' });
    const [widget, ...rest] = JSON.parse((router.sent('PUT', kPath)[0].body as Record<string, string>).questions_json);
    expect(rest).toEqual([]);
    expect(widget).toMatchObject({ type: 'multiple_choice', options: ['1', '2', '3', '4'], correct_answer: '3', points: 0, x: 100, y: 100 });
  });

  it.each([
    ['past the top and left edge it stops at 0', 5, 2, 0, 0],
    ['past the right and bottom edge it is not held back', 1500, 2000, 1490, 1995],
    ['inside, it follows the pointer minus the grab point', 300, 400, 290, 395],
  ])('drags a widget: %s', async (_name, toX, toY, x, y) => {
    const { router } = scene();
    const widget = await screen.findByRole('button', { name: '서술형 (20점)' });
    // The canvas sits at the window's corner here; the widget is grabbed 10 right and 5 below its corner.
    fireEvent.pointerDown(widget, { clientX: 100, clientY: 85, pointerId: 1 });
    fireEvent.pointerMove(widget, { clientX: toX, clientY: toY, pointerId: 1 });
    fireEvent.pointerUp(widget, { pointerId: 1 });
    fireEvent.click(screen.getByRole('button', { name: '저장 및 배포' }));
    await screen.findByRole('dialog', { name: '과제 배포 완료' });
    const [moved] = JSON.parse((router.sent('PUT', kPath)[0].body as Record<string, string>).questions_json);
    expect([moved.x, moved.y]).toEqual([x, y]);
  });

  it.each([
    ['a refused save stops before publishing', [500, {}], [200, {}], '저장 실패', 0],
    ['a refused publication', [200, {}], [500, {}], '배포 처리에 실패했습니다.', 1],
  ] as const)('%s', async (_name, put, published, message, publishCalls) => {
    const { router } = scene({ [`PUT ${kPath}`]: () => [...put], [`POST ${kPath}/publish`]: () => [...published] });
    fireEvent.click(await screen.findByRole('button', { name: '저장 및 배포' }));
    await waitFor(() => expect(toastTexts()).toEqual([message]));
    expect(router.sent('POST', `${kPath}/publish`)).toHaveLength(publishCalls);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it.each([
    ['a failed status', () => [404, {}] as [number, unknown], '과제 정보를 불러오지 못했습니다.'],
    ['no reply', () => new Error('offline'), '오류가 발생했습니다.'],
  ])('closes on %s', async (_name, reply, message) => {
    const { onClose } = scene({ [`GET ${kPath}`]: reply as Route });
    await waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
    expect(toastTexts()).toEqual([message]);
  });
});
