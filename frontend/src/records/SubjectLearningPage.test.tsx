import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { UserRecord } from '../ui/user';
import { argsOf, backend, resetBackend, type Fakes } from '../testing/recordingBackend';
import { toasts } from '../testing/toastRecorder';
import { SubjectLearningPage } from './SubjectLearningPage';
import {
  customSubjectsKey,
  defaultSubjects,
  presetSubjectFilter,
  standardsKey,
  standardsSchoolLevel,
  subjectList,
} from './subjectLists';

vi.mock('sonner', async () => (await import('../testing/toastRecorder')).sonnerModule);

const teacher: UserRecord = { name: '김교사', school: '케스트로완초등학교', grade: 3, classNum: 2 };
const student = (i: number) => ({ id: `s${i}`, number: i, name: `학생${i}`, grade: 3, class_num: 2 });
const rosterOf = (n: number) => Array.from({ length: n }, (_, i) => student(i + 1));

const clipboard: string[] = [];

// The fake model: the writing pass answers "{n}번째 평어함." for its n-th call, the proofreading
// pass gives back the text it was asked to correct. `failWriting` lists writing calls that fail.
function fakeModel(failWriting: number[] = []) {
  let writing = 0;
  return (_model: unknown, prompt: unknown) => {
    const text = String(prompt);
    if (text.startsWith('당신은 국어 교사')) return text.split('[교정 전 원본 문장]:\n')[1].split('\n')[0];
    writing += 1;
    if (failWriting.includes(writing)) return new Error('모델 서버에 연결할 수 없습니다');
    return `${writing}번째 평어함.`;
  };
}

function show(ops: Fakes = {}, students = rosterOf(3), user: UserRecord = teacher) {
  backend({
    GetLocalStudents: JSON.stringify(students),
    GetLocalModels: ['qwen2.5:1.5b'],
    GetSubjectTemplate: '[]',
    GetSubjectResults: '{}',
    SaveSubjectTemplate: null,
    SaveSubjectResults: null,
    GenerateAISyncTiered: fakeModel(),
    ...ops,
  });
  return render(<SubjectLearningPage user={user} />);
}

const remarkField = (name: string) => screen.getByLabelText(`${name} 교과학습발달상황`) as HTMLTextAreaElement;
const sentenceField = (n: number) => screen.getByLabelText(`기본 문장 ${n}`) as HTMLTextAreaElement;
const writingPrompts = () =>
  argsOf('GenerateAISyncTiered').map((a) => String(a[1])).filter((p) => p.startsWith('당신은 학교생활기록부'));
const lastSaved = (op: Parameters<typeof argsOf>[0]) => {
  const all = argsOf(op);
  return all[all.length - 1];
};

async function typeSentence(text: string) {
  await screen.findByText('저장된 문장 불러옴');
  fireEvent.change(sentenceField(1), { target: { value: text } });
}

async function startBatch() {
  fireEvent.click(screen.getByRole('button', { name: /생성 시작/ }));
}

beforeEach(() => {
  resetBackend();
  toasts.length = 0;
  clipboard.length = 0;
  localStorage.clear();
  vi.stubGlobal('fetch', vi.fn(async () => new Response('{}', { status: 404 })));
  Object.defineProperty(navigator, 'clipboard', {
    configurable: true,
    value: { writeText: vi.fn(async (t: string) => void clipboard.push(t)) },
  });
  vi.spyOn(window, 'confirm').mockReturnValue(true);
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('subject lists', () => {
  it.each([
    ['케스트로완초등학교', 1, ['국어', '수학', '바른 생활', '슬기로운 생활', '즐거운 생활', '안전한 생활', '창의적 체험활동', '기타']],
    ['케스트로완초등학교', 4, ['국어', '영어', '수학', '사회', '과학', '도덕', '음악', '미술', '체육', '창의적 체험활동', '기타']],
    ['', 0, ['국어', '영어', '수학', '사회', '과학', '도덕', '실과', '음악', '미술', '체육', '창의적 체험활동', '기타']],
    ['케스트로완중학교부설고등', 2, ['국어', '도덕', '사회', '역사', '수학', '과학', '기술·가정', '체육', '음악', '미술', '영어', '정보', '한문', '창의적 체험활동', '기타']],
    ['케스트로완고교', 1, ['국어', '수학', '영어', '한국사', '사회탐구', '과학탐구', '체육', '예술', '기술·가정', '제2외국어/한문', '교양', '진로와 직업', '기타']],
  ])('%s grade %i', (school, grade, subjects) => {
    expect(defaultSubjects(school, grade)).toEqual(subjects);
  });

  it('appends custom subjects once and names the storage keys', () => {
    expect(subjectList('A초등학교', 1, ['독서', '국어']).slice(-2)).toEqual(['기타', '독서']);
    expect(customSubjectsKey('', 3)).toBe('subject_learning_custom_default_3');
    expect(customSubjectsKey('A중', 0)).toBe('subject_learning_custom_A중_all');
    expect(standardsKey('', 3, 2, '국어')).toBe('subject_learning_standards_default_3_2_국어');
    expect(standardsKey('A', 0, 0, '')).toBe('subject_learning_standards_A_0_0_none');
  });
});

describe('standards dialog', () => {
  it.each([
    ['케스트로완초등학교', 1, '초등학교'],
    ['케스트로완고교', 1, '고등학교'],
    ['케스트로완중학교', 1, '중학교'],
    ['', 5, '초등학교'],
    ['', 3, ''],
  ])('%j grade %i looks up %j', (school, grade, level) => {
    expect(standardsSchoolLevel(school, grade)).toBe(level);
  });

  it.each([
    [['수학', '국어'], '국어', '국어'],
    [['기술', '기술·가정'], '기술 가정', '기술·가정'],
    [['과학', '국어'], '국어 I', '국어'],
    [['영어', '수학'], '독서', '영어'],
    [[], '국어', ''],
  ])('among %j presets %j to %j', (subjects, page, preset) => {
    expect(presetSubjectFilter(subjects, page)).toBe(preset);
  });

  it('adds the chosen standards after the filled entries, in the order chosen', async () => {
    const standards = [
      { achievement_code: '4국01-01', subject: '국어', area_name: '듣기·말하기', content: '대화를 나눈다.' },
      { achievement_code: '4국02-01', subject: '국어', area_name: '읽기', content: '글을 읽고 요약한다.' },
      { achievement_code: '4수01-01', subject: '수학', area_name: '수와 연산', content: '큰 수를 읽는다.' },
    ];
    show({ GetCurriculumStandards: standards });
    await screen.findByText('저장된 문장 불러옴');
    fireEvent.change(screen.getByLabelText('성취기준 1'), { target: { value: '직접 쓴 기준' } });
    fireEvent.click(screen.getByRole('button', { name: 'DB에서 불러오기' }));
    const dialog = await screen.findByRole('dialog', { name: '국가교육과정 성취기준 불러오기' });
    await within(dialog).findByText('대화를 나눈다.');
    expect(argsOf('GetCurriculumStandards')).toEqual([['', '초등학교']]);
    expect((within(dialog).getByLabelText('과목 필터') as HTMLSelectElement).value).toBe('국어');
    expect(within(dialog).queryByText('큰 수를 읽는다.')).toBeNull();
    fireEvent.change(within(dialog).getByLabelText('성취기준 검색'), { target: { value: '4국02' } });
    fireEvent.click(within(dialog).getByText('글을 읽고 요약한다.'));
    fireEvent.change(within(dialog).getByLabelText('성취기준 검색'), { target: { value: '듣기' } });
    fireEvent.click(within(dialog).getByText('대화를 나눈다.'));
    fireEvent.change(within(dialog).getByLabelText('성취기준 검색'), { target: { value: '없는 말' } });
    within(dialog).getByText('조건에 맞는 성취기준이 없습니다. 검색어를 변경해 보세요.');
    within(dialog).getByText('선택됨: 2개');
    fireEvent.click(within(dialog).getByRole('button', { name: '선택 완료' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(toasts).toContainEqual(['success', '2개의 성취기준이 추가되었습니다.']);
    const expected = ['직접 쓴 기준', '[4국02-01] 글을 읽고 요약한다.', '[4국01-01] 대화를 나눈다.'];
    expect([1, 2, 3].map((n) => (screen.getByLabelText(`성취기준 ${n}`) as HTMLTextAreaElement).value)).toEqual(expected);
    expect(localStorage.getItem(standardsKey('케스트로완초등학교', 3, 2, '국어'))).toBe(JSON.stringify(expected));
  });
});

describe('batch generation', () => {
  it('gives ten students the viewpoints in turn and each the remarks written before it', async () => {
    show({}, rosterOf(10));
    await typeSentence('수업에 성실히 참여함.');
    await startBatch();
    await waitFor(() => expect(toasts).toContainEqual(['success', '10명 교과학습발달상황 생성 완료!']));
    const viewpoints = writingPrompts().map((p) => /이번 학생의 변형 관점: \[(.+)\]/.exec(p)![1]);
    const order = ['문장 순서를', '핵심 동사와', '문장 구조', '관찰 초점을'];
    expect(viewpoints.map((v) => order.findIndex((o) => v.startsWith(o)))).toEqual([0, 1, 2, 3, 0, 1, 2, 3, 0, 1]);
    const prompts = writingPrompts();
    expect(prompts[0]).not.toContain('[이미 생성된 다른 학생 문장들');
    expect(prompts[4]).toContain('(1) 2번째 평어함.…\n(2) 3번째 평어함.…\n(3) 4번째 평어함.…\n');
    expect(argsOf('GenerateAISyncTiered')[0].slice(2)).toEqual(['standard', 'student_evaluation']);
    expect(remarkField('학생10').value).toBe('10번째 평어함.');
  });

  it('shows a failed student in its row, keeps its stored remark in the save and leaves it out of every copy', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    show({
      GetSubjectResults: JSON.stringify({ s2: '예전 평어임.' }),
      GenerateAISyncTiered: fakeModel([2]),
    });
    await typeSentence('발표를 잘함.');
    expect(remarkField('학생2').value).toBe('예전 평어임.');
    await startBatch();
    await waitFor(() => expect(toasts).toContainEqual(['success', '3명 교과학습발달상황 생성 완료!']));
    expect(remarkField('학생2').value).toBe('[생성 오류: 모델 서버에 연결할 수 없습니다]');
    const row = remarkField('학생2').closest('tr')!;
    within(row).getByText('생성 오류');
    expect((within(row).getByRole('button', { name: '복사' }) as HTMLButtonElement).disabled).toBe(true);

    await act(async () => void vi.advanceTimersByTime(1600));
    expect(lastSaved('SaveSubjectResults')).toEqual([3, 2, '국어', JSON.stringify({ s1: '1번째 평어함.', s2: '예전 평어임.', s3: '3번째 평어함.' })]);
    screen.getByText('2명');

    fireEvent.click(screen.getByRole('button', { name: '전체 결과 복사' }));
    await waitFor(() => expect(clipboard).toHaveLength(1));
    expect(clipboard[0]).toBe(`[1번 학생1]\n1번째 평어함.\n\n${'─'.repeat(16)}\n\n[3번 학생3]\n3번째 평어함.`);

    fireEvent.click(screen.getByRole('button', { name: /나이스 순서 클립보드/ }));
    await waitFor(() => expect(clipboard).toHaveLength(2));
    fireEvent.click(screen.getByRole('button', { name: '복사 & 다음' }));
    await waitFor(() => expect(clipboard).toHaveLength(3));
    fireEvent.click(screen.getByRole('button', { name: '복사 & 다음' }));
    await waitFor(() => expect(toasts).toContainEqual(['error', '학생2 학생의 문장이 없습니다.']));
    expect(clipboard).toEqual([clipboard[0], '1번째 평어함.', '1번째 평어함.']);
  });

  it('without a local model shows the message and writes nothing', async () => {
    show({ GetLocalModels: [] });
    await typeSentence('발표를 잘함.');
    await startBatch();
    await waitFor(() => expect(toasts.some(([k, t]) => k === 'error' && t.startsWith('로컬 AI 모델이 설치되어 있지 않습니다.'))).toBe(true));
    expect(argsOf('GenerateAISyncTiered')).toEqual([]);
    screen.getByRole('button', { name: /생성 시작/ });
  });

  it('moves the focus to 생성 취소 when the run starts and back to 생성 시작 when it ends or is cancelled', async () => {
    let release: (v: string) => void = () => {};
    let held = true;
    show({
      GenerateAISyncTiered: (_m: unknown, p: unknown) => {
        if (String(p).startsWith('당신은 국어 교사')) return String(p).split('[교정 전 원본 문장]:\n')[1].split('\n')[0];
        return held ? new Promise<string>((r) => (release = r)) : '평어함.';
      },
    });
    await typeSentence('발표를 잘함.');
    const start = () => screen.getByRole('button', { name: /생성 시작/ });
    start().focus();
    await startBatch();
    await waitFor(() => expect(document.activeElement).toBe(screen.getByRole('button', { name: '생성 취소' })));
    fireEvent.click(screen.getByRole('button', { name: '생성 취소' }));
    await waitFor(() => expect(document.activeElement).toBe(start()));
    held = false;
    await act(async () => release('늦게 온 평어함.'));
    await startBatch();
    await waitFor(() => expect(toasts.some((t) => t[0] === 'success' && t[1].endsWith('교과학습발달상황 생성 완료!'))).toBe(true));
    await waitFor(() => expect(document.activeElement).toBe(start()));
  });

  it('a cancelled run stops before the next student and its last remark still arrives', async () => {
    let release: (v: string) => void = () => {};
    let writing = 0;
    show({
      GenerateAISyncTiered: (_m: unknown, p: unknown) => {
        if (String(p).startsWith('당신은 국어 교사')) return String(p).split('[교정 전 원본 문장]:\n')[1].split('\n')[0];
        writing += 1;
        return writing === 1 ? new Promise<string>((r) => (release = r)) : '다른 평어함.';
      },
    });
    await typeSentence('발표를 잘함.');
    await startBatch();
    await screen.findByText('AI 생성 중...');
    fireEvent.click(screen.getByRole('button', { name: '생성 취소' }));
    expect(toasts).toContainEqual(['info', '생성 취소됨']);
    await act(async () => release('늦게 온 평어함.'));
    await waitFor(() => expect(remarkField('학생1').value).toBe('늦게 온 평어함.'));
    expect(writing).toBe(1);
    expect(remarkField('학생2').value).toBe('');
  });
  it('leaving the page stops the batch, and its late answer never replaces a remark edited since', async () => {
    let release: (v: string) => void = () => {};
    let writing = 0;
    const view = show({
      GenerateAISyncTiered: (_m: unknown, p: unknown) => {
        if (String(p).startsWith('당신은 국어 교사')) return String(p).split('[교정 전 원본 문장]:\n')[1].split('\n')[0];
        writing += 1;
        return writing === 1 ? new Promise<string>((r) => (release = r)) : '다음 학생 평어함.';
      },
    });
    await typeSentence('발표를 잘함.');
    await startBatch();
    await screen.findByText('AI 생성 중...');
    view.unmount();

    render(<SubjectLearningPage user={teacher} />);
    await screen.findByText('저장된 문장 불러옴');
    expect(screen.queryByText('AI 생성 중...')).toBeNull();
    fireEvent.change(remarkField('학생1'), { target: { value: '교사가 고친 평어임.' } });
    await waitFor(() => expect(lastSaved('SaveSubjectResults')?.[3]).toBe(JSON.stringify({ s1: '교사가 고친 평어임.' })), { timeout: 5000 });
    const saves = argsOf('SaveSubjectResults').length;

    await act(async () => release('늦게 온 평어함.'));
    await act(async () => new Promise((r) => setTimeout(r, 2500)));
    expect(argsOf('SaveSubjectResults')).toHaveLength(saves);
    expect(writing).toBe(1);
    expect(remarkField('학생1').value).toBe('교사가 고친 평어임.');
  });

  it('a late remark of a cancelled run goes to the store of its own subject when the page moved on', async () => {
    let release: (v: string) => void = () => {};
    show({
      GetSubjectResults: (_g: unknown, _c: unknown, subject: unknown) =>
        subject === '국어' ? JSON.stringify({ s3: '국어 셋째 평어임.' }) : JSON.stringify({ s1: '수학 평어임.' }),
      GenerateAISyncTiered: (_m: unknown, p: unknown) =>
        String(p).startsWith('당신은 국어 교사')
          ? String(p).split('[교정 전 원본 문장]:\n')[1].split('\n')[0]
          : new Promise<string>((r) => (release = r)),
      MergeSubjectResult: undefined,
    });
    await typeSentence('발표를 잘함.');
    await startBatch();
    await screen.findByText('AI 생성 중...');
    fireEvent.click(screen.getByRole('button', { name: '생성 취소' }));
    fireEvent.change(screen.getByLabelText('교과목 선택'), { target: { value: '수학' } });
    await waitFor(() => expect(remarkField('학생1').value).toBe('수학 평어임.'));
    await act(async () => release('늦게 온 국어 평어함.'));
    await waitFor(() => expect(argsOf('MergeSubjectResult')).toEqual([[3, 2, '국어', 's1', '늦게 온 국어 평어함.']]));
    expect(remarkField('학생1').value).toBe('수학 평어임.');
  });
});

describe('regenerating one student', () => {
  it('passes the remarks of all other rows and keeps the stored remark when it fails', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    show({
      GetSubjectResults: JSON.stringify({ s1: '첫째 학생 평어임.', s3: '셋째 학생 평어임.', s4: '넷째 학생 평어임.' }),
      GenerateAISyncTiered: fakeModel([2]),
    }, rosterOf(4));
    await typeSentence('발표를 잘함.');
    const regenerate = (name: string) =>
      fireEvent.click(within(remarkField(name).closest('tr')!).getByRole('button', { name: '재생성' }));
    regenerate('학생3');
    await waitFor(() => expect(toasts).toContainEqual(['success', '학생3 학생 문장 생성 완료']));
    expect(writingPrompts()[0]).toContain('(1) 첫째 학생 평어임.…\n(2) 넷째 학생 평어임.…\n');
    expect(writingPrompts()[0]).toContain('[문장 구조(주어-서술어 배치)를 바꾸는 방식]');
    expect(remarkField('학생3').value).toBe('1번째 평어함.');

    regenerate('학생1');
    await waitFor(() => expect(toasts).toContainEqual(['error', '학생1: 모델 서버에 연결할 수 없습니다']));
    expect(remarkField('학생1').value).toBe('');
    await act(async () => void vi.advanceTimersByTime(1600));
    expect(JSON.parse(String(lastSaved('SaveSubjectResults')[3]))).toEqual({
      s1: '첫째 학생 평어임.', s3: '1번째 평어함.', s4: '넷째 학생 평어임.',
    });
  });
});

describe('saving', () => {
  it('never saves one empty sentence, saves blank entries beside a filled one, and writes a switched-away subject under its own name', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    show({
      GetSubjectTemplate: (_g: unknown, _c: unknown, subject: unknown) => (subject === '수학' ? '["수학 문장"]' : '[]'),
      GetSubjectResults: (_g: unknown, _c: unknown, subject: unknown) =>
        subject === '수학' ? JSON.stringify({ s1: '수학 평어임.' }) : JSON.stringify({ s1: '국어 평어임.' }),
    });
    await typeSentence('   ');
    await act(async () => void vi.advanceTimersByTime(1600));
    expect(argsOf('SaveSubjectTemplate')).toEqual([]);

    fireEvent.click(screen.getByRole('button', { name: '문장 추가' }));
    fireEvent.change(sentenceField(1), { target: { value: '국어 문장' } });
    fireEvent.change(remarkField('학생1'), { target: { value: '고친 국어 평어임.' } });
    // The teacher switches within the delay; the new subject's rows load before the saves fire.
    fireEvent.change(screen.getByLabelText('교과목 선택'), { target: { value: '수학' } });
    await waitFor(() => expect(sentenceField(1).value).toBe('수학 문장'));
    expect(remarkField('학생1').value).toBe('수학 평어임.');
    await act(async () => void vi.advanceTimersByTime(1600));
    expect(argsOf('SaveSubjectTemplate')).toEqual([[3, 2, '국어', JSON.stringify(['국어 문장', ''])]]);
    expect(argsOf('SaveSubjectResults')).toEqual([[3, 2, '국어', JSON.stringify({ s1: '고친 국어 평어임.' })]]);
  });

  it('a change elsewhere writes the pending save first instead of dropping it', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    show();
    await typeSentence('국어 문장');
    fireEvent.change(screen.getByLabelText('교과목 선택'), { target: { value: '영어' } });
    await waitFor(() => expect(sentenceField(1).value).toBe(''));
    fireEvent.change(sentenceField(1), { target: { value: '영어 문장' } });
    expect(argsOf('SaveSubjectTemplate')).toEqual([[3, 2, '국어', '["국어 문장"]']]);
    await act(async () => void vi.advanceTimersByTime(1600));
    expect(argsOf('SaveSubjectTemplate')[1]).toEqual([3, 2, '영어', '["영어 문장"]']);
  });

  it('keeps custom subjects and standards under the keys of the school, class and subject', async () => {
    show({}, rosterOf(2), { name: '교사', grade: 1, classNum: 2 });
    await screen.findByText('저장된 문장 불러옴');
    fireEvent.change(screen.getByPlaceholderText('과목 추가'), { target: { value: ' 독서 ' } });
    fireEvent.keyDown(screen.getByPlaceholderText('과목 추가'), { key: 'Enter' });
    expect(toasts).toContainEqual(['success', '독서 과목을 추가했습니다.']);
    expect(localStorage.getItem('subject_learning_custom_default_1')).toBe('["독서"]');
    const options = within(screen.getByLabelText('교과목 선택')).getAllByRole('option').map((o) => o.textContent);
    expect(options.slice(-2)).toEqual(['기타', '독서']);
    fireEvent.change(screen.getByLabelText('성취기준 1'), { target: { value: '[2국01-01] 듣고 말한다.' } });
    expect(localStorage.getItem('subject_learning_standards_default_1_2_독서')).toBe('["[2국01-01] 듣고 말한다."]');
    fireEvent.click(screen.getByRole('button', { name: '이 성취기준 삭제' }));
    expect(localStorage.getItem('subject_learning_standards_default_1_2_독서')).toBe('[]');
    expect((screen.getByLabelText('성취기준 1') as HTMLTextAreaElement).value).toBe('');
  });
});

describe('roster', () => {
  it('a class list arriving from the school server keeps the rows and sentences already on the page', async () => {
    let answer: (r: Response) => void = () => {};
    vi.stubGlobal('fetch', vi.fn(() => new Promise<Response>((r) => (answer = r))));
    let stored = JSON.stringify(rosterOf(3));
    show({
      GetLocalStudents: () => stored,
      SyncLocalStudentsConfig: (_g: unknown, _c: unknown, text: unknown) => {
        stored = text as string;
      },
      GetSubjectTemplate: '["저장된 문장"]',
      GetSubjectResults: JSON.stringify({ s1: '저장된 평어임.' }),
    });
    await screen.findByText('저장된 문장 불러옴');
    fireEvent.change(sentenceField(1), { target: { value: '고쳐 쓰는 문장' } });
    fireEvent.change(remarkField('학생2'), { target: { value: '직접 쓴 평어임.' } });
    await act(async () => answer(new Response(JSON.stringify({ users: rosterOf(4) }), { status: 200 })));
    await screen.findByLabelText('학생4 교과학습발달상황');
    await waitFor(() => expect(argsOf('GetSubjectResults').length).toBe(3));
    await act(async () => {});
    expect([1, 2, 3, 4].map((n) => remarkField(`학생${n}`).value)).toEqual(['저장된 평어임.', '직접 쓴 평어임.', '', '']);
    expect(sentenceField(1).value).toBe('고쳐 쓰는 문장');
  });
});

describe('NEIS order', () => {
  it('starts at the first student with a remark and copies in roster order', async () => {
    const setOnTop = vi.fn();
    show({ GetSubjectResults: JSON.stringify({ s4: '넷째 평어임.' }), WindowSetAlwaysOnTop: setOnTop }, rosterOf(5));
    await screen.findByText('저장된 문장 불러옴');
    fireEvent.click(screen.getByRole('button', { name: /나이스 순서 클립보드 OFF/ }));
    await waitFor(() => expect(clipboard).toEqual(['넷째 평어임.']));
    expect(toasts).toContainEqual(['success', '[학생4] 복사 완료!']);
    expect(argsOf('WindowSetAlwaysOnTop')).toEqual([[true]]);
    screen.getByText('현재: 4번 학생4');
    within(remarkField('학생4').closest('tr')!).getByText('현재 타겟');
    fireEvent.click(screen.getByRole('button', { name: '복사 & 다음' }));
    await waitFor(() => screen.getByText('현재: 5번 학생5'));
    expect(clipboard).toEqual(['넷째 평어임.', '넷째 평어임.']);
    expect(toasts).toContainEqual(['success', '[4번 학생4] 복사 완료!']);
    fireEvent.click(screen.getByRole('button', { name: /나이스 순서 클립보드 ON/ }));
    expect(toasts).toContainEqual(['info', '클립보드 모드 해제']);
    await waitFor(() => expect(argsOf('WindowSetAlwaysOnTop')).toEqual([[true], [false]]));
  });
});

describe('a remark for a place the page has left', () => {
  // The results store as the back end keeps it. Once armed, another writer saves 학생2's remark of
  // 국어 while the page is keeping a late remark there: just after the page's read reaches the
  // store, or, for a merge, which is one step, just before it.
  function resultsStore() {
    const results: Record<string, string> = {
      국어: JSON.stringify({ s3: '국어 셋째 평어임.' }),
      수학: JSON.stringify({ s1: '수학 평어임.' }),
    };
    let armed = false;
    const outsideWrite = (subject: unknown) => {
      if (!armed || subject !== '국어') return;
      armed = false;
      results['국어'] = JSON.stringify({ ...JSON.parse(results['국어']), s2: '다른 창에서 쓴 평어임.' });
    };
    return {
      stored: (subject: string) => JSON.parse(results[subject] ?? '{}'),
      arm: () => void (armed = true),
      ops: {
        GetSubjectResults: (_g: unknown, _c: unknown, subject: unknown) => {
          const text = results[subject as string] ?? '{}';
          outsideWrite(subject);
          return text;
        },
        SaveSubjectResults: (_g: unknown, _c: unknown, subject: unknown, text: unknown) => {
          results[subject as string] = text as string;
          return null;
        },
        MergeSubjectResult: (_g: unknown, _c: unknown, subject: unknown, id: unknown, text: unknown) => {
          outsideWrite(subject);
          results[subject as string] = JSON.stringify({ ...JSON.parse(results[subject as string] ?? '{}'), [id as string]: text });
          return null;
        },
      },
    };
  }

  // A batch on 국어 whose first answer is held, cancelled, and the page moved to 수학.
  async function lateRemarkAfterMovingOn(store: ReturnType<typeof resultsStore>, beforeBatch = async () => {}) {
    let release: (v: string) => void = () => {};
    show({
      ...store.ops,
      GenerateAISyncTiered: (_m: unknown, p: unknown) =>
        String(p).startsWith('당신은 국어 교사')
          ? String(p).split('[교정 전 원본 문장]:\n')[1].split('\n')[0]
          : new Promise<string>((r) => (release = r)),
    });
    await typeSentence('발표를 잘함.');
    await beforeBatch();
    await startBatch();
    await screen.findByText('AI 생성 중...');
    fireEvent.click(screen.getByRole('button', { name: '생성 취소' }));
    fireEvent.change(screen.getByLabelText('교과목 선택'), { target: { value: '수학' } });
    await waitFor(() => expect(remarkField('학생1').value).toBe('수학 평어임.'));
    return (text: string) => act(async () => release(text));
  }

  it('keeps a save that lands while the remark is being put in', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const store = resultsStore();
    const arrive = await lateRemarkAfterMovingOn(store);
    store.arm();
    await arrive('늦게 온 국어 평어함.');
    await waitFor(() => expect(store.stored('국어').s1).toBe('늦게 온 국어 평어함.'));
    const all = { s3: '국어 셋째 평어임.', s2: '다른 창에서 쓴 평어임.', s1: '늦게 온 국어 평어함.' };
    expect(store.stored('국어')).toEqual(all);
    await act(async () => void vi.advanceTimersByTime(1600));
    expect(store.stored('국어')).toEqual(all);
    expect(argsOf('MergeSubjectResult')).toEqual([[3, 2, '국어', 's1', '늦게 온 국어 평어함.']]);
    expect(remarkField('학생1').value).toBe('수학 평어임.');
  });

  it('writes the left place\'s pending save first, so the late remark is not written over', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const store = resultsStore();
    const arrive = await lateRemarkAfterMovingOn(store, async () => {
      fireEvent.change(remarkField('학생2'), { target: { value: '직접 쓴 평어임.' } });
    });
    await arrive('늦게 온 국어 평어함.');
    await waitFor(() => expect(store.stored('국어').s1).toBe('늦게 온 국어 평어함.'));
    await act(async () => void vi.advanceTimersByTime(1600));
    expect(store.stored('국어')).toEqual({ s2: '직접 쓴 평어임.', s3: '국어 셋째 평어임.', s1: '늦게 온 국어 평어함.' });
  });
});
