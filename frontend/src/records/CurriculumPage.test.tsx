import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { UserRecord } from '../ui/user';
import { argsOf, backend, resetBackend, type Fakes } from '../testing/recordingBackend';
import { CurriculumPage } from './CurriculumPage';

import { toasts } from '../testing/toastRecorder';

vi.mock('sonner', async () => (await import('../testing/toastRecorder')).sonnerModule);

const teacher: UserRecord = { name: '김교사', school: '케스트로완초등학교', grade: 3, classNum: 2 };
const roster = [
  { id: 's1', number: 1, name: '김하나', grade: 3, class_num: 2 },
  { id: 's2', number: 2, name: '이둘', grade: 3, class_num: 2 },
];
const stored = [
  {
    id: 'e2',
    student_id: 's1',
    subject: '수학',
    evaluation_type: '서술형 평가',
    score: 45,
    grade: '',
    feedback: '[성취수준] 개념을 이해함. [특이사항] 풀이 과정을 보완함.',
    created_at: '2026-03-05T01:00:00Z',
  },
  { id: 'e1', student_id: 's1', subject: '국어', evaluation_type: '1단원', score: 92, grade: '상', feedback: '줄글\n메모', created_at: '2026-03-02T01:00:00Z' },
  { id: 'e3', student_id: 's2', subject: '과학', evaluation_type: '실험', score: 70, grade: '중', feedback: '', created_at: '2026-03-01T01:00:00Z' },
];

let serverUsers: unknown[];
let fetchMock: ReturnType<typeof vi.fn>;

function show(ops: Fakes = {}, user: UserRecord = teacher) {
  backend({
    GetLocalStudents: JSON.stringify(roster),
    SyncLocalStudentsConfig: undefined,
    GetCurriculumEvaluations: stored,
    GetLocalModels: ['nomic-embed-text', 'qwen2.5:1.5b'],
    GenerateAISyncTiered: '',
    SaveCurriculumEvaluation: undefined,
    DeleteCurriculumEvaluation: undefined,
    GetToken: 'tok',
    ...ops,
  });
  return render(<CurriculumPage user={user} />);
}

async function choose(name: string) {
  fireEvent.click(await screen.findByRole('button', { name: new RegExp(name) }));
  await screen.findByText(`${name} 학생 수행평가 기록`);
}

function openForm() {
  fireEvent.click(screen.getByRole('button', { name: '평가 추가' }));
  return screen.getByRole('region', { name: '새 수행평가 기록' });
}

const field = (form: HTMLElement, label: string) => within(form).getByLabelText(label) as HTMLInputElement;

beforeEach(() => {
  resetBackend();
  toasts.length = 0;
  serverUsers = [];
  fetchMock = vi.fn(async () => new Response(JSON.stringify({ users: serverUsers }), { status: 200 }));
  vi.stubGlobal('fetch', fetchMock);
  vi.spyOn(window, 'confirm').mockReturnValue(true);
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('students', () => {
  it('shows the class and stores the server list of that class, by number, over it', async () => {
    serverUsers = [
      { id: 'u3', number: 3, name: '박셋', grade: 3, class_num: 2 },
      { id: 'x', number: 1, name: '다른반', grade: 3, class_num: 1 },
      { id: 'u1', number: '1', name: '김하나', grade: '3', class_num: 2 },
    ];
    let reads = 0;
    show({
      GetLocalStudents: () => (++reads === 1 ? JSON.stringify(roster) : JSON.stringify([...roster, { id: 'u3', number: 3, name: '박셋', grade: 3, class_num: 2 }])),
    });
    await screen.findByText('학생 목록 (3명)');
    expect(argsOf('GetLocalStudents')).toEqual([
      [3, 2],
      [3, 2],
    ]);
    expect(String(fetchMock.mock.calls[0][0])).toMatch(/\/api\/core\/users\?role=student&page_size=200&grade=3&class_num=2$/);
    const [[grade, classNum, list]] = argsOf('SyncLocalStudentsConfig') as [number, number, string][];
    expect([grade, classNum]).toEqual([3, 2]);
    expect(JSON.parse(list).map((u: { id: string }) => u.id)).toEqual(['u1', 'u3']);
  });

  it('keeps the local list when the server fails or the refreshed list is empty', async () => {
    fetchMock.mockImplementation(async () => new Response('{}', { status: 500 }));
    show();
    await screen.findByText('학생 목록 (2명)');
    await act(async () => {});
    expect(argsOf('SyncLocalStudentsConfig')).toEqual([]);
  });

  it('asks for nothing without a class and says where to register students', async () => {
    show({}, { name: '김교사', school: '케스트로완초등학교' });
    await screen.findByText('학생 목록 (0명)');
    expect(screen.getByText(/학생관리에서/).textContent).toBe('학생관리에서학생을 먼저 등록하세요.');
    expect(argsOf('GetLocalStudents')).toEqual([]);
    expect(fetchMock).not.toHaveBeenCalled();
    screen.getByText('왼쪽에서 학생을 선택하면 수행평가 기록을 확인하고 추가할 수 있습니다.');
  });
});

describe('records table', () => {
  it('lists the chosen student’s evaluations with levels, colours and a split remark', async () => {
    show();
    await choose('김하나');
    screen.getByText('3학년 2반 1번');
    const rows = await screen.findAllByRole('row');
    expect(rows).toHaveLength(3);
    const first = within(rows[1]);
    expect(first.getByText('45점').style.color).toBe('var(--color-danger)');
    first.getByText('-');
    expect(first.getByText('성취수준 및 이수 상황').parentElement!.textContent).toBe('성취수준 및 이수 상황개념을 이해함.');
    expect(first.getByText('특이사항 및 피드백').parentElement!.textContent).toBe('특이사항 및 피드백풀이 과정을 보완함.');
    const second = within(rows[2]);
    expect(second.getByText('92점').style.color).toBe('var(--color-success)');
    expect(second.getByText('상').style.background).toBe('var(--color-success-soft)');
    expect(screen.queryByText('실험')).toBeNull();
  });

  it('shows an empty list when the read fails, and deletes after the confirmation', async () => {
    show({ GetCurriculumEvaluations: new Error('db') });
    await choose('이둘');
    await screen.findByText('아직 수행평가 기록이 없습니다.');

    backend({ GetCurriculumEvaluations: stored });
    await choose('김하나');
    fireEvent.click(await screen.findByRole('button', { name: '1단원 삭제' }));
    await waitFor(() => expect(toasts).toContainEqual(['success', '삭제되었습니다.']));
    expect(argsOf('DeleteCurriculumEvaluation')).toEqual([['e1']]);
    expect(window.confirm).toHaveBeenCalledWith('이 수행평가 기록을 삭제하시겠습니까?');

    backend({ DeleteCurriculumEvaluation: new Error('db') });
    fireEvent.click(screen.getByRole('button', { name: '서술형 평가 삭제' }));
    await waitFor(() => expect(toasts).toContainEqual(['error', '삭제에 실패했습니다.']));
  });
});

describe('the form', () => {
  it('offers the subjects of the school and grade and refuses a blank name or score', async () => {
    show();
    await choose('김하나');
    const form = openForm();
    const options = [...(field(form, '교과목') as unknown as HTMLSelectElement).options].map((o) => o.value);
    expect(options).toEqual(['국어', '영어', '수학', '사회', '과학', '도덕', '음악', '미술', '체육', '창의적 체험활동', '기타']);
    fireEvent.change(field(form, '평가명 *'), { target: { value: '   ' } });
    fireEvent.change(field(form, '점수 (100점 만점)'), { target: { value: '80' } });
    fireEvent.click(within(form).getByRole('button', { name: '저장' }));
    expect(toasts).toEqual([['error', '평가명과 점수를 입력해주세요.']]);
    expect(argsOf('SaveCurriculumEvaluation')).toEqual([]);
  });

  it('writes a blend remark with the AI and saves it, then closes and reloads', async () => {
    show({ GenerateAISyncTiered: '  발표 태도가 적극적이며 핵심을 잘 요약함.  ' });
    await choose('김하나');
    const form = openForm();
    const ai = within(form).getByRole('button', { name: '문장 자동 생성' }) as HTMLButtonElement;
    expect(ai.disabled).toBe(true);
    fireEvent.change(field(form, '평가명 *'), { target: { value: ' 2단원 요약 ' } });
    fireEvent.change(field(form, '메모 (성취수준 및 특이사항 통합 기재)'), { target: { value: ' 발표, 요약 ' } });
    fireEvent.click(ai);
    await waitFor(() => expect(toasts).toContainEqual(['success', '단어가 문장으로 변환되었습니다.']));
    const [[model, prompt, tier, task]] = argsOf('GenerateAISyncTiered') as string[][];
    expect([model, tier, task]).toEqual(['qwen2.5:1.5b', 'standard', 'student_evaluation']);
    expect(prompt).toContain('- 주제:  2단원 요약 \n- 키워드(단어): 발표, 요약\n');
    expect(prompt).not.toContain('김하나');
    expect(field(form, '메모 (성취수준 및 특이사항 통합 기재)').value).toBe('발표 태도가 적극적이며 핵심을 잘 요약함.');

    fireEvent.change(field(form, '점수 (100점 만점)'), { target: { value: '88' } });
    fireEvent.change(field(form, '성취도 (상/중/하)'), { target: { value: '중' } });
    fireEvent.click(within(form).getByRole('button', { name: '저장' }));
    await waitFor(() => expect(toasts).toContainEqual(['success', '수행평가 기록이 저장되었습니다.']));
    expect(argsOf('SaveCurriculumEvaluation')).toEqual([['s1', '국어', '2단원 요약', '중', 88, '발표 태도가 적극적이며 핵심을 잘 요약함.']]);
    expect(screen.queryByRole('region', { name: '새 수행평가 기록' })).toBeNull();
    expect(argsOf('GetCurriculumEvaluations')).toHaveLength(2);
  });

  it('splits a separate-mode answer into its two texts and keeps the mode for the next form', async () => {
    show({ GenerateAISyncTiered: '수업에 성실히 참여함. [특이사항] 모둠 활동을 이끎.' });
    await choose('김하나');
    let form = openForm();
    fireEvent.click(within(form).getByLabelText('성취수준과 특기사항 분리 작성 (별도 입력)'));
    const achievement = field(form, '성취수준 및 이수 상황 (과목별 성취기준 이수 상황 명)');
    fireEvent.change(achievement, { target: { value: '참여' } });
    fireEvent.click(within(form).getByRole('button', { name: '문장 자동 생성' }));
    await waitFor(() => expect(toasts).toContainEqual(['success', '단어가 문장으로 변환되었습니다.']));
    expect((argsOf('GenerateAISyncTiered')[0][1] as string)).toContain('- 키워드(단어): 성취수준 키워드: 참여, 특이사항 키워드: \n');
    expect(achievement.value).toBe('교과 성취기준을 성실히 이수함.');
    expect(field(form, '특이사항 및 피드백').value).toBe('모둠 활동을 이끎.');

    fireEvent.change(field(form, '평가명 *'), { target: { value: '모둠 평가' } });
    fireEvent.change(field(form, '점수 (100점 만점)'), { target: { value: '120' } });
    fireEvent.click(within(form).getByRole('button', { name: '저장' }));
    await waitFor(() => expect(argsOf('SaveCurriculumEvaluation')).toHaveLength(1));
    expect(argsOf('SaveCurriculumEvaluation')[0]).toEqual([
      's1',
      '국어',
      '모둠 평가',
      '',
      120,
      '[성취수준] 교과 성취기준을 성실히 이수함. [특이사항] 모둠 활동을 이끎.',
    ]);
    form = openForm();
    expect((within(form).getByLabelText('성취수준과 특기사항 분리 작성 (별도 입력)') as HTMLInputElement).checked).toBe(true);
    expect(field(form, '평가명 *').value).toBe('');
  });

  it.each([
    {
      label: 'no local model: the notice, nothing sent',
      ops: { GetLocalModels: [] },
      toast: ['error', '로컬 AI 모델이 설치되어 있지 않습니다. 설정 > AI 모델 관리에서 모델을 먼저 받아주세요. (예: ollama pull qwen2.5:1.5b)'],
      sent: 0,
    },
    {
      label: 'a rejected generation',
      ops: { GenerateAISyncTiered: new Error('AI 서버 오류 연결 실패: connection refused') },
      toast: ['error', 'AI 문장 생성 오류: AI 서버 오류 연결 실패: connection refused'],
      sent: 1,
    },
  ])('$label', async ({ ops, toast, sent }) => {
    fetchMock.mockImplementation(async (url: unknown) =>
      new Response(JSON.stringify(String(url).includes('/ai/status') ? { models: [] } : { users: [] }), { status: 200 }),
    );
    show(ops);
    await choose('김하나');
    const form = openForm();
    fireEvent.change(field(form, '메모 (성취수준 및 특이사항 통합 기재)'), { target: { value: '키워드' } });
    fireEvent.click(within(form).getByRole('button', { name: '문장 자동 생성' }));
    await waitFor(() => expect(toasts).toContainEqual(toast));
    expect(argsOf('GenerateAISyncTiered')).toHaveLength(sent);
    expect(field(form, '메모 (성취수준 및 특이사항 통합 기재)').value).toBe('키워드');
    expect((within(form).getByRole('button', { name: '문장 자동 생성' }) as HTMLButtonElement).disabled).toBe(false);
  });

  it('an empty answer changes nothing and says nothing', async () => {
    show({ GenerateAISyncTiered: '  ' });
    await choose('김하나');
    const form = openForm();
    fireEvent.change(field(form, '메모 (성취수준 및 특이사항 통합 기재)'), { target: { value: '키워드' } });
    fireEvent.click(within(form).getByRole('button', { name: '문장 자동 생성' }));
    await waitFor(() => expect(argsOf('GenerateAISyncTiered')).toHaveLength(1));
    await act(async () => {});
    expect(toasts).toEqual([]);
    expect(field(form, '메모 (성취수준 및 특이사항 통합 기재)').value).toBe('키워드');
  });

  it('shows the save failure when the bridge refuses a fractional score', async () => {
    show({ SaveCurriculumEvaluation: new Error('argument 5 must be a whole number') });
    await choose('김하나');
    const form = openForm();
    fireEvent.change(field(form, '평가명 *'), { target: { value: '평가' } });
    fireEvent.change(field(form, '점수 (100점 만점)'), { target: { value: '85.5' } });
    fireEvent.click(within(form).getByRole('button', { name: '저장' }));
    await waitFor(() => expect(toasts).toContainEqual(['error', '저장에 실패했습니다.']));
    expect(argsOf('SaveCurriculumEvaluation')[0][4]).toBe(85.5);
    screen.getByRole('region', { name: '새 수행평가 기록' });
  });
});
