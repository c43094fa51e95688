import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { UserRecord } from '../ui/user';
import { argsOf, backend, resetBackend, type Fakes } from '../testing/recordingBackend';
import { PerformancePlanPage } from './PerformancePlanPage';

import { toasts } from '../testing/toastRecorder';

vi.mock('sonner', async () => (await import('../testing/toastRecorder')).sonnerModule);

const teacher: UserRecord = { name: '김교사', school: '케스트로완초등학교', grade: 3, classNum: 2 };
const roster = [
  { id: 's4', number: 4, name: '김철수', grade: 3, class_num: 2 },
  { id: 's7', number: 7, name: '이솔', grade: 3, class_num: 2 },
];

function show(ops: Fakes = {}, user: UserRecord = teacher) {
  backend({ GetLocalStudents: JSON.stringify(roster), GetLocalModels: ['qwen2.5:7b'], GenerateAISyncTiered: '', ...ops });
  return render(<PerformancePlanPage user={user} />);
}

async function choose(name: string) {
  fireEvent.click(await screen.findByRole('button', { name: new RegExp(name) }));
  return screen.findByText(new RegExp(`${name} 학생 채점`));
}

const answerField = () => screen.getByLabelText('학생 제출 답변') as HTMLTextAreaElement;
const scoreField = () => screen.getByLabelText('채점 점수 (100점 만점)') as HTMLInputElement;
const feedbackField = () => screen.getByLabelText('AI 상세 피드백 코멘트') as HTMLTextAreaElement;
const studentButton = (name: string) => screen.getByRole('button', { name: new RegExp(name) });

beforeEach(() => {
  resetBackend();
  toasts.length = 0;
  vi.stubGlobal('fetch', vi.fn(async () => new Response('{}', { status: 200 })));
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('grading', () => {
  it('grades the chosen answer on a local model and takes score and feedback', async () => {
    show({ GenerateAISyncTiered: '[점수] <92>\n[피드백] <핵심어를 모두 담아 요약함.>' });
    await choose('김철수');
    screen.getByText('3학년 2반 4번 김철수 학생 채점');
    expect(answerField().value.startsWith('환경 오염으로 인해')).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'AI 자동 채점 시작' }));
    await waitFor(() => expect(toasts).toEqual([['success', '김철수 학생의 AI 자동 채점이 완료되었습니다!']]));
    const [[model, prompt, tier, task]] = argsOf('GenerateAISyncTiered') as string[][];
    expect([model, tier, task]).toEqual(['qwen2.5:7b', 'standard', 'student_evaluation']);
    expect(prompt).toContain(`"${answerField().value}"`);
    expect(prompt).toContain('[사용자 지정 채점기준]: 핵심 키워드 "생태계"');
    expect(prompt).not.toContain('김철수');
    expect(scoreField().value).toBe('92');
    expect(feedbackField().value).toBe('핵심어를 모두 담아 요약함.');
    within(studentButton('김철수')).getByText('92점');
    expect(within(studentButton('이솔')).queryByText(/점$/)).toBeNull();
  });

  it('without a score leaves the entry ungraded, keeps the feedback and warns', async () => {
    show({ GenerateAISyncTiered: '[점수] 판단 불가\n[피드백] 주제와 다른 답변임.' });
    await choose('이솔');
    expect(answerField().value.startsWith('지구가 더워지고')).toBe(true);
    fireEvent.click(screen.getByLabelText('프리셋 / AI 채점 프롬프트 직접 지시'));
    fireEvent.click(screen.getByRole('button', { name: 'AI 자동 채점 시작' }));
    await waitFor(() =>
      expect(toasts).toEqual([['warning', '이솔 학생의 채점 결과에서 점수를 찾지 못했습니다. 점수를 직접 입력해 주세요.']]),
    );
    expect((argsOf('GenerateAISyncTiered')[0][1] as string)).toContain('[AI 프롬프트 기준]: 글의 요약 수준이 우수하며');
    expect(scoreField().value).toBe('');
    expect(feedbackField().value).toBe('주제와 다른 답변임.');
    expect(within(studentButton('이솔')).queryByText(/점$/)).toBeNull();

    // A score typed by hand grades the entry; emptying it ungrades it again.
    fireEvent.change(scoreField(), { target: { value: '75' } });
    within(studentButton('이솔')).getByText('75점');
    fireEvent.change(scoreField(), { target: { value: '' } });
    expect(within(studentButton('이솔')).queryByText('75점')).toBeNull();
  });

  it.each([
    { label: 'a blank answer', ops: {}, answer: '  ', toast: ['error', '학생의 답변이 입력되지 않았습니다.'], asked: 0 },
    {
      label: 'no local model',
      ops: { GetLocalModels: [] },
      answer: null,
      toast: ['error', '로컬 AI 모델이 설치되어 있지 않습니다. 설정 > AI 모델 관리에서 모델을 먼저 받아주세요. (예: ollama pull qwen2.5:1.5b)'],
      asked: 0,
    },
    {
      label: 'a failed generation',
      ops: { GenerateAISyncTiered: new Error('AI 서버 HTTP 502') },
      answer: null,
      toast: ['error', 'AI 채점 오류: AI 서버 HTTP 502'],
      asked: 1,
    },
  ])('$label leaves the entry as it was', async ({ ops, answer, toast, asked }) => {
    show(ops);
    await choose('김철수');
    if (answer !== null) fireEvent.change(answerField(), { target: { value: answer } });
    fireEvent.click(screen.getByRole('button', { name: 'AI 자동 채점 시작' }));
    await waitFor(() => expect(toasts).toEqual([toast]));
    expect(argsOf('GenerateAISyncTiered')).toHaveLength(asked);
    expect(scoreField().value).toBe('');
  });

  it('a new user reloads the list and resets every answer', async () => {
    const view = show({ GenerateAISyncTiered: '[점수] 80 [피드백] 좋음.' });
    await choose('김철수');
    fireEvent.change(answerField(), { target: { value: '직접 고친 답변' } });
    fireEvent.click(screen.getByRole('button', { name: 'AI 자동 채점 시작' }));
    await waitFor(() => expect(scoreField().value).toBe('80'));
    view.rerender(<PerformancePlanPage user={{ ...teacher }} />);
    await waitFor(() => expect(argsOf('GetLocalStudents')).toHaveLength(2));
    await choose('김철수');
    await waitFor(() => expect(answerField().value.startsWith('환경 오염으로 인해')).toBe(true));
    expect(scoreField().value).toBe('');
  });
});

describe('plan', () => {
  it('copies a sample plan found in the library', async () => {
    show();
    fireEvent.click(screen.getByRole('button', { name: '타학교 평가지 클론/검색' }));
    const dialog = screen.getByRole('dialog', { name: '타학교 수행평가 문항/계획서 클론 데이터베이스' });
    expect(within(dialog).getAllByRole('button', { name: '이 계획 가져오기' })).toHaveLength(4);
    fireEvent.change(within(dialog).getByPlaceholderText('학교명, 과목 또는 평가명으로 검색...'), { target: { value: '학년' } });
    within(dialog).getByText('검색된 학교 평가지가 없습니다.');
    fireEvent.change(within(dialog).getByPlaceholderText('학교명, 과목 또는 평가명으로 검색...'), { target: { value: '수학' } });
    within(dialog).getByText('실생활 수학 모델링 계획서 작성');
    fireEvent.click(within(dialog).getByRole('button', { name: '이 계획 가져오기' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect((screen.getByLabelText('평가명') as HTMLInputElement).value).toBe('실생활 수학 모델링 계획서 작성');
    expect((screen.getByLabelText('과목') as HTMLInputElement).value).toBe('수학');
    expect((screen.getByLabelText('세부 평가 기준 및 배점 비율') as HTMLTextAreaElement).value).toContain('1. 수학적 원리 적용 (50점)');
    expect(toasts).toEqual([['success', '한울고등학교의 수행평가 계획서를 복제하여 반영했습니다.']]);

    fireEvent.click(screen.getByRole('button', { name: '타학교 평가지 클론/검색' }));
    fireEvent.keyDown(document.activeElement ?? document, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(screen.getByRole('button', { name: '타학교 평가지 클론/검색' }));
  });

  it('a chosen plan file sets the plan after the parsing pause', async () => {
    vi.useFakeTimers();
    show();
    await act(async () => {});
    const input = document.querySelector('input[type=file]') as HTMLInputElement;
    const file = new File(['내용'], '1학기_국어.hwp');
    fireEvent.change(input, { target: { files: [file] } });
    screen.getByText('계획서 구조 및 채점기준 추출 중...');
    await act(async () => vi.advanceTimersByTime(1500));
    screen.getByText('1학기_국어.hwp');
    expect((screen.getByLabelText('평가명') as HTMLInputElement).value).toBe('1학기_국어 수행평가');
    expect(toasts).toEqual([['success', '수행평가 계획서 파일 분석 및 파싱이 완료되었습니다.']]);
  });

  it('"학생 웹으로 배포" waits, then says it is done', async () => {
    vi.useFakeTimers();
    show();
    await act(async () => {});
    fireEvent.click(screen.getByRole('button', { name: '학생 웹으로 배포' }));
    expect((screen.getByRole('button', { name: '배포 중...' }) as HTMLButtonElement).disabled).toBe(true);
    await act(async () => vi.advanceTimersByTime(1200));
    screen.getByRole('button', { name: '학생 웹으로 배포' });
    expect(toasts).toEqual([['success', '수행평가 문항과 계획이 학생용 웹(student-web)으로 온라인 배포되었습니다!']]);
  });
});

describe('report', () => {
  it('writes the escaped, masked report into a new window', async () => {
    const written: string[] = [];
    const fake = { document: { open: vi.fn(), write: (html: string) => written.push(html), close: vi.fn() } };
    const open = vi.spyOn(window, 'open').mockReturnValue(fake as unknown as Window);
    show({ GenerateAISyncTiered: '[점수] <88>\n[피드백] <잘함.>' });
    await choose('김철수');
    fireEvent.change(answerField(), { target: { value: '<b>생태계</b>' } });
    fireEvent.click(screen.getByRole('button', { name: 'AI 자동 채점 시작' }));
    await waitFor(() => expect(scoreField().value).toBe('88'));
    fireEvent.click(screen.getByRole('button', { name: '결과 PDF 출력/인쇄' }));
    expect(open).toHaveBeenCalledWith('', '_blank', 'width=900,height=800');
    expect(written).toHaveLength(1);
    expect(written[0]).toContain('&lt;b&gt;생태계&lt;/b&gt;');
    expect(written[0]).toContain('김*수');
    expect(written[0]).not.toContain('김철수');
    expect(written[0]).toContain('담당 교사: 김교사');
    expect(written[0]).toContain('>88점</td>');
    expect(toasts).toContainEqual(['success', '수행평가 결과 보고서가 PDF 인쇄 화면으로 출력되었습니다.']);
  });

  it('a blocked pop-up says so', async () => {
    vi.spyOn(window, 'open').mockReturnValue(null);
    show();
    fireEvent.click(screen.getByRole('button', { name: '결과 PDF 출력/인쇄' }));
    expect(toasts).toEqual([['error', '팝업 차단이 활성화되어 있습니다. 팝업을 허용해주세요.']]);
  });

  it('downloads the sheet as text', async () => {
    const created: Blob[] = [];
    vi.spyOn(URL, 'createObjectURL').mockImplementation((b) => (created.push(b as Blob), 'blob:x'));
    vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => {});
    const click = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      expect(this.download).toBe('글을 읽고 요약하기 수행평가_수행평가지.txt');
    });
    show();
    fireEvent.click(screen.getByRole('button', { name: '평가지 파일 다운로드' }));
    expect(click).toHaveBeenCalledTimes(1);
    expect(created[0].type).toBe('text/plain;charset=utf-8');
    const text = await new Promise<string>((resolve) => {
      const reader = new FileReader();
      reader.onload = () => resolve(String(reader.result));
      reader.readAsText(created[0]);
    });
    expect(text.startsWith('[수행평가지]\n\n과목: 국어\n')).toBe(true);
    expect(toasts).toEqual([['success', '수행평가지가 다운로드용 텍스트 파일로 저장되었습니다.']]);
  });
});
