import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fetchRouter, type Route } from '../testing/fetchRouter';
import { argsOf, backend, resetBackend } from '../testing/recordingBackend';
import { toasts, toastTexts } from '../testing/toastRecorder';
import { ResultsConsole } from './ResultsConsole';

vi.mock('sonner', async () => (await import('../testing/toastRecorder')).sonnerModule);

const kResults = '/api/derezor/assignments/41/results';
const questions = [
  { id: 'q1', type: 'multiple_choice', page: 1, x: 0, y: 0, width: 1, height: 1, points: 10, options: ['1', '2', '3'], correct_answer: '2' },
  { id: 'q2', type: 'essay', page: 1, x: 0, y: 0, width: 1, height: 1, points: 30, correct_answer: '빛 에너지 양분' },
];
const submissions = [
  {
    id: 'sub-1', student_id: 's1', student_name: '김하늘', grade: 3, class_num: 2, number: 7,
    answers_json: { q1: '2', q2: '빛 에너지로 양분을 만든다' }, auto_score: 10, max_score: 40, total_score: 0,
    subjective_grades_json: { feedback: '잘했어요' },
    integrity_json: { paste_count: 2, pasted_ratio: 0.7, duration_ms: 93_400 }, similarity: { max: 72, peer: '이바다' },
  },
  { id: 'sub-2', student_id: 's2', student_name: '이바다', grade: 3, class_num: 2, answers_json: {}, auto_score: 0, subjective_grades_json: {} },
];
const results = { assignment: { title: '1단원 평가', payload_json: { questions_json: JSON.stringify(questions) } }, submissions };

beforeEach(() => {
  resetBackend();
  toasts.length = 0;
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

function scene(routes: Record<string, Route> = {}, ops: Record<string, unknown> = {}) {
  backend({ GetToken: '', ...ops });
  const router = fetchRouter({
    [`GET ${kResults}`]: () => [200, results],
    [`POST ${kResults}`]: () => [200, {}],
    'POST /api/derezor/growth/reward': () => [200, {}],
    ...routes,
  });
  render(<ResultsConsole assignmentId={41} user={{ name: '김교사' }} scope="assessment" onClose={() => {}} />);
  return router;
}

const cardOf = async (name: string) => (await screen.findByText(name)).closest('li') as HTMLElement;

describe('the results console', () => {
  it('shows each submission with its masked name, total and signs', async () => {
    scene();
    const first = await cardOf('7번 김*늘');
    within(first).getByText('총점 10점 / 40점');
    for (const sign of ['📋 붙여넣기 2회 ⚠ 위험', '⏱ 93초', '🔁 유사도 72% (이*다)']) within(first).getByText(sign);
    expect(within(first).getByLabelText('교사 피드백')).toHaveProperty('value', '잘했어요');
    expect(within(first).queryByText(/주관식 상세 점수/)).toBeNull();
    const second = await cardOf('이*다');
    within(second).getByText('총점 0점 / 100점');
  });

  it('grades every essay on the local model and saves grades that count and keep the feedback', async () => {
    const router = scene({}, { GenerateAISync: (_m: unknown, prompt: unknown) => (String(prompt).endsWith('학생 답안: ') ? '모름' : '정답률 80') });
    await cardOf('7번 김*늘');
    fireEvent.click(screen.getByRole('button', { name: '주관식 로컬 AI 채점' }));
    await waitFor(() => expect(toastTexts()).toEqual(['주관식 채점 결과를 저장했습니다.']));
    expect(argsOf('GenerateAISync').map(([model]) => model)).toEqual(['qwen2.5:1.5b', 'qwen2.5:1.5b']);
    expect(router.sent('POST', kResults)[0].body).toEqual({
      grades: {
        'sub-1': { feedback: '잘했어요', q2: { percent: 80, method: 'local-ai', comment: '정답률 80', score: 24 } },
        'sub-2': { q2: { percent: 0, method: 'keyword-similarity', comment: '로컬 AI 호출 실패로 키워드 유사도 기준 채점', score: 0 } },
      },
    });
    await waitFor(() => expect(router.sent('GET', kResults)).toHaveLength(2));
  });

  it('reports a refused grade save', async () => {
    scene({ [`POST ${kResults}`]: () => [500, {}] }, { GenerateAISync: '50' });
    await cardOf('7번 김*늘');
    fireEvent.click(screen.getByRole('button', { name: '주관식 로컬 AI 채점' }));
    await waitFor(() => expect(toastTexts()).toEqual(['주관식 채점에 실패했습니다.']));
    expect(screen.getByRole('button', { name: '주관식 로컬 AI 채점' })).toHaveProperty('disabled', false);
  });

  it.each([
    ['a stored reward', [200, {}], ['30 포인트 보상이 지급되었습니다.', '피드백이 성공적으로 저장되었습니다.'], '0'],
    [
      'a student without a character',
      [400, { error: 'student_has_no_character' }],
      ['학생이 아직 캐릭터를 생성하지 않아 포인트 지급이 지연되었습니다. 피드백은 성공적으로 저장되었습니다.', '피드백이 성공적으로 저장되었습니다.'],
      '0',
    ],
    ['another refusal', [500, { error: 'db down' }], ['보상 포인트 지급 실패: db down'], '30'],
    ['a refusal without a reason', [500, {}], ['보상 포인트 지급 실패: 알 수 없는 오류'], '30'],
  ] as const)('saves the feedback and then %s', async (_name, reward, shown, pointsAfter) => {
    const router = scene({ 'POST /api/derezor/growth/reward': () => [...reward] as [number, unknown] });
    const card = await cardOf('7번 김*늘');
    fireEvent.change(within(card).getByLabelText('교사 피드백'), { target: { value: '근거를 더 써 보자' } });
    fireEvent.change(within(card).getByLabelText('보상 포인트'), { target: { value: '30' } });
    fireEvent.click(within(card).getByRole('button', { name: '저장' }));
    await waitFor(() => expect(toastTexts()).toEqual(shown));
    expect(router.sent('POST', kResults)[0].body).toEqual({ grades: { 'sub-1': { feedback: '근거를 더 써 보자' } } });
    expect(router.sent('POST', '/api/derezor/growth/reward')[0].body).toEqual({
      student_id: 's1', student_name: '김하늘', grade: 3, class_num: 2, number: 7, delta: 30, reason: '과제 제출 보상: 1단원 평가',
    });
    expect(within(card).getByLabelText('보상 포인트')).toHaveProperty('value', pointsAfter);
  });

  it('stops at a refused feedback save without rewarding', async () => {
    const router = scene({ [`POST ${kResults}`]: () => [500, {}] });
    const card = await cardOf('7번 김*늘');
    fireEvent.change(within(card).getByLabelText('보상 포인트'), { target: { value: '5' } });
    fireEvent.click(within(card).getByRole('button', { name: '저장' }));
    await waitFor(() => expect(toastTexts()).toEqual(['피드백 저장 실패']));
    expect(router.sent('POST', '/api/derezor/growth/reward')).toHaveLength(0);
  });

  it('says so when the results cannot be read, and keeps its buttons off', async () => {
    scene({ [`GET ${kResults}`]: () => [403, {}] });
    await waitFor(() => expect(toastTexts()).toEqual(['결과를 불러오지 못했습니다.']));
    screen.getByText('제출 결과가 없습니다.');
    expect(screen.getByRole('button', { name: '주관식 로컬 AI 채점' })).toHaveProperty('disabled', true);
    expect(screen.getByRole('button', { name: '결과 PDF 출력/인쇄' })).toHaveProperty('disabled', true);
  });

  it('writes the report into a new window, or says the window was blocked', async () => {
    scene();
    await cardOf('7번 김*늘');
    const written: string[] = [];
    const popup = {
      document: { open() {}, write: (html: string) => written.push(html), close() {}, readyState: 'complete', getElementById: () => null },
      setTimeout: vi.fn(),
      print: vi.fn(),
      addEventListener: vi.fn(),
    };
    const open = vi.spyOn(window, 'open').mockReturnValueOnce(popup as never).mockReturnValueOnce(null);
    fireEvent.click(screen.getByRole('button', { name: '결과 PDF 출력/인쇄' }));
    expect(open).toHaveBeenCalledWith('', '_blank', 'width=900,height=800');
    expect(written[0]).toContain('<title>1단원 평가 - 결과 보고서</title>');
    expect(popup.setTimeout).toHaveBeenCalledWith(expect.any(Function), 500);
    fireEvent.click(screen.getByRole('button', { name: '결과 PDF 출력/인쇄' }));
    expect(toastTexts()).toEqual(['결과 보고서가 PDF 인쇄 화면으로 출력되었습니다.', '팝업 차단이 활성화되어 있습니다. 팝업을 허용해주세요.']);
  });
});

// A service that, like some do, replaces a submission's whole grades object on each post.
describe('saves during the essay grading', () => {
  function service() {
    const stored: Record<string, Record<string, unknown>> = { 'sub-1': { feedback: '처음 피드백' }, 'sub-2': {} };
    let readGate: Promise<void> | null = null;
    const read = () => ({ ...results, submissions: submissions.map((s) => ({ ...s, subjective_grades_json: JSON.stringify(stored[s.id]) })) });
    const routes: Record<string, Route> = {
      [`GET ${kResults}`]: async () => {
        const answer = read();
        if (readGate) await readGate;
        return [200, answer];
      },
      [`POST ${kResults}`]: (request) => {
        Object.assign(stored, (request.body as { grades: typeof stored }).grades);
        return [200, {}];
      },
    };
    const holdReads = () => {
      let release = () => {};
      readGate = new Promise<void>((r) => (release = r));
      return () => {
        readGate = null;
        release();
      };
    };
    return { stored, routes, holdReads };
  }
  const held = () => {
    let release: (v: string) => void = () => {};
    const gate = new Promise<string>((r) => (release = r));
    return { gate, release };
  };
  const save = async (text: string) => {
    const card = await cardOf('7번 김*늘');
    fireEvent.change(within(card).getByLabelText('교사 피드백'), { target: { value: text } });
    fireEvent.click(within(card).getByRole('button', { name: '저장' }));
  };
  const essay = { q2: expect.objectContaining({ method: 'local-ai', percent: 80 }) };

  it('a feedback saved while the model runs is kept by the batch, with the essay grade', async () => {
    const model = held();
    const { stored, routes } = service();
    scene(routes, { GenerateAISync: () => model.gate });
    await cardOf('7번 김*늘');
    fireEvent.click(screen.getByRole('button', { name: '주관식 로컬 AI 채점' }));
    await save('새 피드백');
    await waitFor(() => expect(toastTexts()).toContain('피드백이 성공적으로 저장되었습니다.'));
    model.release('80');
    await waitFor(() => expect(toastTexts()).toContain('주관식 채점 결과를 저장했습니다.'));
    expect(stored['sub-1']).toEqual({ feedback: '새 피드백', ...essay });
  });

  it('a console reopened during the batch shows it running, starts no second one, and its saved feedback stays beside the grade', async () => {
    const model = held();
    const { stored, routes } = service();
    const router = scene(routes, { GenerateAISync: () => model.gate });
    await cardOf('7번 김*늘');
    fireEvent.click(screen.getByRole('button', { name: '주관식 로컬 AI 채점' }));
    await waitFor(() => expect(argsOf('GenerateAISync')).toHaveLength(1));
    cleanup();

    render(<ResultsConsole assignmentId={41} user={{ name: '김교사' }} scope="assessment" onClose={() => {}} />);
    const running = screen.getByRole('button', { name: '로컬 AI 채점 중...' });
    expect(running).toHaveProperty('disabled', true);
    fireEvent.click(running);
    await save('다시 연 창의 피드백');
    await waitFor(() => expect(toastTexts()).toContain('피드백이 성공적으로 저장되었습니다.'));
    const reads = router.sent('GET', kResults).length;
    model.release('80');
    await waitFor(() => expect(toastTexts()).toContain('주관식 채점 결과를 저장했습니다.'));
    expect(stored['sub-1']).toEqual({ feedback: '다시 연 창의 피드백', ...essay });
    expect(argsOf('GenerateAISync')).toHaveLength(2);
    expect(toastTexts().filter((t) => t === '주관식 채점 결과를 저장했습니다.')).toHaveLength(1);
    // The reopened console reads the graded results and may grade again.
    await waitFor(() => expect(router.sent('GET', kResults).length).toBeGreaterThan(reads));
    await screen.findByRole('button', { name: '주관식 로컬 AI 채점' });
  });

  it('a batch started while the read after a save is slow carries the saved feedback', async () => {
    const { stored, routes, holdReads } = service();
    scene(routes, { GenerateAISync: '80' });
    await cardOf('7번 김*늘');
    const release = holdReads();
    await save('새 피드백');
    await waitFor(() => expect(toastTexts()).toContain('피드백이 성공적으로 저장되었습니다.'));
    fireEvent.click(screen.getByRole('button', { name: '주관식 로컬 AI 채점' }));
    await waitFor(() => expect(toastTexts()).toContain('주관식 채점 결과를 저장했습니다.'));
    release();
    expect(stored['sub-1']).toEqual({ feedback: '새 피드백', ...essay });
  });

  it('a card saved right after the batch keeps the essay grade, and the batch never sends unsaved card text', async () => {
    const { stored, routes, holdReads } = service();
    const router = scene(routes, { GenerateAISync: '80' });
    const card = await cardOf('7번 김*늘');
    fireEvent.change(within(card).getByLabelText('교사 피드백'), { target: { value: '저장 안 한 글' } });
    const release = holdReads();
    fireEvent.click(screen.getByRole('button', { name: '주관식 로컬 AI 채점' }));
    await waitFor(() => expect(toastTexts()).toContain('주관식 채점 결과를 저장했습니다.'));
    expect(stored['sub-1']).toEqual({ feedback: '처음 피드백', ...essay });
    await save('나중 피드백');
    await waitFor(() => expect(toastTexts()).toContain('피드백이 성공적으로 저장되었습니다.'));
    release();
    expect(stored['sub-1']).toEqual({ feedback: '나중 피드백', ...essay });
    expect(router.sent('POST', kResults)).toHaveLength(2);
  });
});
