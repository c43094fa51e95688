import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fetchRouter } from '../testing/fetchRouter';
import { backend, resetBackend } from '../testing/recordingBackend';
import { toasts, toastTexts } from '../testing/toastRecorder';
import { NewAssignmentDialog } from './NewAssignmentDialog';

vi.mock('sonner', async () => (await import('../testing/toastRecorder')).sonnerModule);

const uploaded = (name: string) => ({ name, mime: 'x', url: `https://files.test/${name}`, size: 1, hash: 'h' });

beforeEach(() => {
  resetBackend();
  toasts.length = 0;
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

function scene(convert: unknown = { success: true, pages: ['AAA', 'BBB'] }) {
  backend({ GetToken: '', ConvertToPdfAndImages: convert });
  let uploads = 0;
  const router = fetchRouter({
    'POST /api/assignments/upload': () => [200, uploaded(`file${++uploads}`)],
    'POST /api/assignments': () => [201, { id: 41 }],
    'POST /api/assignments/41/publish': () => [200, {}],
  });
  const onDone = vi.fn();
  const onClose = vi.fn();
  render(<NewAssignmentDialog mode="assessment" user={{}} onClose={onClose} onDone={onDone} />);
  const dialog = screen.getByRole('dialog', { name: '새 평가 배포' });
  const choose = (file: File) => fireEvent.change(within(dialog).getByLabelText(/클릭해서 파일 선택/), { target: { files: [file] } });
  return { router, dialog, choose, onDone, onClose };
}

const tool = (dialog: HTMLElement, name: string) => fireEvent.click(within(dialog).getByRole('button', { name }));

describe('the new-assessment dialog', () => {
  it('turns an HWP sheet into pages and places new questions on the current page', async () => {
    const { dialog, choose } = scene();
    within(dialog).getByText('파일을 업로드하면 문서 이미지가 여기에 표시됩니다.');
    expect(within(dialog).getByRole('button', { name: '주관식' })).toHaveProperty('disabled', true);
    choose(new File(['h'], '시험지.hwp'));
    await within(dialog).findByText('2페이지 변환 완료');
    expect(toastTexts()).toEqual(['Wasabi 클라우드 파일 업로드 완료', '2페이지 이미지로 변환했습니다.']);
    expect(within(dialog).getByRole('img', { name: '1페이지' }).getAttribute('src')).toBe('data:image/webp;base64,AAA');
    within(dialog).getByText('1 / 2');

    tool(dialog, '주관식');
    tool(dialog, 'O/X');
    fireEvent.click(within(dialog).getByRole('button', { name: '다음 페이지' }));
    within(dialog).getByText('2 / 2');
    tool(dialog, '선연결');
    const list = within(dialog).getAllByRole('listitem').map((li) => li.textContent);
    expect(list).toEqual(['1. 주관식 · 1p · 10점', '2. O/X · 1p · 10점', '3. 선연결하기 · 2p · 10점']);
    // The newest question is selected; its box is the first on page 2.
    const card = within(dialog).getByText('3. 선연결하기').closest('.question-card') as HTMLElement;
    expect(within(card).getByLabelText('정답(JSON)')).toHaveProperty('value', '{"A1":"B1","A2":"B2","A3":"B3"}');
    fireEvent.change(within(card).getByLabelText('연결 개수'), { target: { value: '2' } });
    expect(within(card).getByLabelText('정답(JSON)')).toHaveProperty('value', '{"A1":"B1","A2":"B2"}');
    within(dialog).getByRole('button', { name: '1. 선연결하기 10점' });

    // Choosing the first question shows its page again.
    fireEvent.click(within(dialog).getByRole('button', { name: '1. 주관식 · 1p · 10점' }));
    within(dialog).getByText('1 / 2');
    within(dialog).getByRole('button', { name: '2. O/X 10점' });
  });

  it('keeps the earlier sheet, files and questions when a later file gives no page', async () => {
    const { dialog, choose, router } = scene({ success: true, pages: [] });
    choose(new File(['png'], '첫장.png', { type: 'image/png' }));
    await within(dialog).findByText('1페이지 변환 완료');
    tool(dialog, '단답형');
    choose(new File(['h'], '다른 시험지.hwp'));
    await waitFor(() => expect(toastTexts()).toContain('페이지 이미지를 추출하지 못했습니다.'));
    within(dialog).getByText('1페이지 변환 완료');
    expect(within(dialog).getByRole('img', { name: '1페이지' }).getAttribute('src')).toBe(`data:image/png;base64,${btoa('png')}`);
    within(dialog).getByText('1. 단답형 · 1p · 10점');
    within(dialog).getByText('file1');
    expect(within(dialog).queryByText('file2')).toBeNull();
    expect(router.sent('POST', '/api/assignments/upload')).toHaveLength(2);
  });

  it('checks the title, the sheet and the questions in order, then publishes the pages and questions', async () => {
    const { dialog, choose, router, onDone, onClose } = scene();
    // Each press ends before the next, as a teacher's presses do.
    const publish = () => act(async () => void fireEvent.click(within(dialog).getByRole('button', { name: '바로 배포' })));
    fireEvent.change(within(dialog).getByLabelText('제목'), { target: { value: ' ' } });
    await publish();
    fireEvent.change(within(dialog).getByLabelText('제목'), { target: { value: '과학 평가' } });
    await publish();
    choose(new File(['h'], '시험지.hwpx'));
    await within(dialog).findByText('2페이지 변환 완료');
    await publish();
    expect(toastTexts().filter((t) => t.endsWith('.') && !t.includes('변환'))).toEqual(['제목을 입력하세요.', '평가 파일을 선택하세요.', '평가 문항을 추가하세요.']);
    expect(router.sent('POST', '/api/assignments')).toHaveLength(0);

    tool(dialog, '주관식');
    const card = within(dialog).getByText('1. 주관식').closest('.question-card') as HTMLElement;
    fireEvent.change(within(card).getByLabelText('문항 내용'), { target: { value: '광합성을 설명하시오' } });
    fireEvent.change(within(card).getByLabelText('기준 정답'), { target: { value: '빛 에너지' } });
    fireEvent.change(within(card).getByLabelText('배점'), { target: { value: '30' } });
    tool(dialog, '객관식');
    await publish();
    await waitFor(() => expect(onDone).toHaveBeenCalled());
    expect(onClose).toHaveBeenCalled();
    const body = router.sent('POST', '/api/assignments')[0].body as Record<string, unknown>;
    expect(body).toMatchObject({ title: '과학 평가', activity_type: 'assessment', files: [uploaded('file1')], description: '' });
    expect(JSON.parse(body.background_images_json as string)).toEqual(['data:image/webp;base64,AAA', 'data:image/webp;base64,BBB']);
    const questions = JSON.parse(body.questions_json as string);
    expect(questions.map((q: { prompt: string; points: number; correct_answer: string }) => [q.prompt, q.points, q.correct_answer])).toEqual([
      ['광합성을 설명하시오', 30, '빛 에너지'],
      ['2번 문항', 10, ''],
    ]);
    expect(questions[1].options).toEqual(['1', '2', '3', '4', '5']);
  });

  it('drags a box in page units, kept on the page', async () => {
    const { dialog, choose, router } = scene();
    choose(new File(['h'], '시험지.hwp'));
    await within(dialog).findByText('2페이지 변환 완료');
    tool(dialog, 'O/X');
    const box = within(dialog).getByRole('button', { name: '1. O/X 10점' });
    // Shown at 620/800: the box's corner (90, 80) sits at (69.75, 62); grabbed 10 units inside it.
    fireEvent.pointerDown(box, { clientX: 77.5, clientY: 69.75, pointerId: 1 });
    fireEvent.pointerMove(box, { clientX: 5000, clientY: -40, pointerId: 1 });
    fireEvent.pointerUp(box, { pointerId: 1 });
    fireEvent.click(within(dialog).getByRole('button', { name: '바로 배포' }));
    await waitFor(() => expect(router.sent('POST', '/api/assignments')).toHaveLength(1));
    const [q] = JSON.parse((router.sent('POST', '/api/assignments')[0].body as Record<string, string>).questions_json);
    expect([q.x, q.y]).toEqual([800 - 230, 0]);
  });
});
