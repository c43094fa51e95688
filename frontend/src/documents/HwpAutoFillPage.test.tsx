import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../bridge', () => import('../testing/fakeBridge'));
vi.mock('sonner', async () => (await import('../testing/toastRecorder')).sonnerModule);

import * as fake from '../testing/fakeBridge';
import { argsOf, backend, resetBackend } from '../testing/recordingBackend';
import { toasts } from '../testing/toastRecorder';
import { HwpAutoFillPage, kFieldSystemPrompt } from './HwpAutoFillPage';

const kPath = '/home/t/2025 계획서.hwpx';
const info = (extracted: string[], text = '가정통신문 {{이름}} {{내용}}') => ({ success: true, pages: ['UE5H'], extracted, text });

const emit = (name: string, payload?: unknown) =>
  act(() => {
    for (const cb of fake.handlers.get(name) ?? []) cb(payload);
  });

function standardBackend(extra: Record<string, unknown> = {}) {
  backend({
    SelectTemplateFile: kPath,
    LoadLocalHwpInfo: info(['{{이름}}', '{{내용}}']),
    ExtractHwpFields: JSON.stringify({ fields: [{ name: 'school', label: '학교명' }, { label: '{{이름}}' }] }),
    GetFileModTimeMs: 1000,
    GenerateAIStreamTiered: null,
    ...extra,
  });
}

async function loadTemplate() {
  render(<HwpAutoFillPage />);
  fireEvent.click(screen.getByText('서식 파일 찾아보기'));
  await screen.findByText('추출된 템플릿 필드 (3개)');
}

const input = (key: string) => screen.getByPlaceholderText(`${key} 부분에 들어갈 내용을 적어주세요...`) as HTMLTextAreaElement;
const type = (key: string, value: string) => fireEvent.change(input(key), { target: { value } });

beforeEach(() => {
  resetBackend();
  toasts.length = 0;
  fake.handlers.clear();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('HWP auto-fill page', () => {
  it('shows the empty state, then the pages and the fields of a loaded template', async () => {
    standardBackend();
    render(<HwpAutoFillPage />);
    screen.getByText('불러온 서식이 없습니다');
    fireEvent.click(screen.getByText('서식 파일 찾아보기'));
    await screen.findByText('추출된 템플릿 필드 (3개)');
    expect((screen.getByAltText('page 1') as HTMLImageElement).src).toBe('data:image/png;base64,UE5H');
    expect(screen.getAllByText(/^\{\{|학교명/, { selector: 'label' }).map((l) => l.textContent)).toEqual(['{{이름}}', '{{내용}}', '학교명']);
    expect(toasts).toEqual([
      ['info', '서식을 불러오고 파싱합니다. 시간이 조금 소요될 수 있습니다...'],
      ['success', '스마트 분석으로 3개의 입력 폼을 발견했습니다.'],
    ]);
  });

  it.each([
    [{ success: false, error: '미리보기 생성 실패: 변환 불가' }, '불러오기 실패: 미리보기 생성 실패: 변환 불가'],
    [{ success: false }, '불러오기 실패: 알 수 없는 오류'],
    [new Error('연결 끊김'), '연결 끊김'],
  ])('a failed load keeps the page empty: %j', async (answer, message) => {
    standardBackend({ LoadLocalHwpInfo: answer });
    render(<HwpAutoFillPage />);
    fireEvent.click(screen.getByText('서식 파일 찾아보기'));
    await waitFor(() => expect(toasts.at(-1)).toEqual(['error', message]));
    screen.getByText('불러온 서식이 없습니다');
    expect((screen.getByText('서식 파일 찾아보기') as HTMLButtonElement).disabled).toBe(false);
  });

  it('records the first modification time, then reloads on a change keeping typed values', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    let time = 1000;
    standardBackend({ GetFileModTimeMs: () => time });
    await loadTemplate();
    type('{{이름}}', '김하늘');
    type('학교명', '한빛초');
    await act(() => vi.advanceTimersByTimeAsync(2100));
    await act(() => vi.advanceTimersByTimeAsync(2100));
    expect(argsOf('LoadLocalHwpInfo')).toHaveLength(1);

    time = 2000;
    backend({ LoadLocalHwpInfo: info(['{{새}}', '{{이름}}'], '새 본문') });
    await act(() => vi.advanceTimersByTimeAsync(2100));
    await screen.findByText('추출된 템플릿 필드 (3개)');
    await waitFor(() => input('{{새}}'));
    expect(screen.getAllByRole('textbox').map((t) => [(t as HTMLTextAreaElement).placeholder.split(' ')[0], (t as HTMLTextAreaElement).value])).toEqual([
      ['{{새}}', ''],
      ['{{이름}}', '김하늘'],
      ['학교명', '한빛초'],
    ]);
    expect(toasts).toContainEqual(['info', '문서 원본의 변경이 감지되었습니다. 폼을 최신화합니다.']);
  });

  it('streams one field from the memo, with the boost choice routing to the stronger model', async () => {
    standardBackend();
    await loadTemplate();
    type('{{내용}}', '체험학습 안내');
    fireEvent.click(screen.getByText(/품질 부스터/));
    fireEvent.click(screen.getAllByText('AI 지시')[1].closest('button')!);
    await waitFor(() => expect(argsOf('GenerateAIStreamTiered')).toHaveLength(1));
    expect(argsOf('GenerateAIStreamTiered')[0]).toEqual([
      'gpt-4o',
      kFieldSystemPrompt,
      '[항목명]: {{내용}}\n[메모]: 체험학습 안내',
      'premium',
      'official_doc',
    ]);
    screen.getByText('작성 중...');
    expect(screen.getAllByText('AI 지시').every((t) => (t.closest('button') as HTMLButtonElement).disabled)).toBe(true);
    emit('ai:chunk', '**현장**');
    emit('ai:chunk', ' 체험');
    emit('ai:done');
    expect(screen.getByText('현장').tagName).toBe('STRONG');
    fireEvent.doubleClick(screen.getByTitle('더블클릭하여 편집 모드로 전환'));
    expect(input('{{내용}}').value).toBe('**현장** 체험');
  });

  it('gives the memo back when the stream fails before its first chunk, and keeps what was written after one', async () => {
    standardBackend();
    await loadTemplate();
    type('{{이름}}', '메모');
    fireEvent.click(screen.getAllByText('AI 지시')[0].closest('button')!);
    await waitFor(() => expect(argsOf('GenerateAIStreamTiered')[0]?.[2]).toBe('[항목명]: {{이름}}\n[메모]: 메모'));
    emit('ai:error', '연결 끊김');
    expect(toasts.at(-1)).toEqual(['error', 'AI 생성 오류: 연결 끊김']);
    fireEvent.click(screen.getByText('✏️ 편집'));
    expect(input('{{이름}}').value).toBe('메모');

    fireEvent.click(screen.getAllByText('AI 지시')[0].closest('button')!);
    await waitFor(() => expect(argsOf('GenerateAIStreamTiered')).toHaveLength(2));
    emit('ai:chunk', '절반');
    emit('ai:error', '중단');
    fireEvent.click(screen.getByText('✏️ 편집'));
    expect(input('{{이름}}').value).toBe('절반');

    // An answer that ends without a word written also leaves the memo.
    fireEvent.click(screen.getAllByText('AI 지시')[0].closest('button')!);
    await waitFor(() => expect(argsOf('GenerateAIStreamTiered')).toHaveLength(3));
    emit('ai:done', '');
    fireEvent.click(screen.getByText('✏️ 편집'));
    expect(input('{{이름}}').value).toBe('절반');
  });

  it('opens a rendered field for editing by keyboard as a double click does, and cancels or keeps the edit', async () => {
    standardBackend();
    await loadTemplate();
    fireEvent.click(screen.getAllByText('AI 지시')[1].closest('button')!);
    await waitFor(() => expect(argsOf('GenerateAIStreamTiered')).toHaveLength(1));
    emit('ai:chunk', '**현장** 체험');
    emit('ai:done');
    const shown = () => screen.getByRole('button', { name: '{{내용}}' });
    expect(shown().tabIndex).toBe(0);
    expect(document.getElementById(shown().getAttribute('aria-describedby') ?? '')?.textContent).toBe('현장 체험');

    // Escape puts back what the field held and the focus on the rendered value.
    fireEvent.keyDown(shown(), { key: 'Enter' });
    expect(document.activeElement).toBe(input('{{내용}}'));
    type('{{내용}}', '지워질 글');
    fireEvent.keyDown(input('{{내용}}'), { key: 'Escape' });
    expect(document.activeElement).toBe(shown());
    expect(screen.getByText('현장').tagName).toBe('STRONG');

    // F2 opens it too; Ctrl+Enter keeps the edit, shown rendered; a plain Enter is a line break.
    fireEvent.keyDown(shown(), { key: 'F2' });
    type('{{내용}}', '*새* 안내');
    fireEvent.keyDown(input('{{내용}}'), { key: 'Enter' });
    expect(document.activeElement).toBe(input('{{내용}}'));
    fireEvent.keyDown(input('{{내용}}'), { key: 'Enter', ctrlKey: true });
    expect(document.activeElement).toBe(shown());
    expect(screen.getByText('새').tagName).toBe('EM');
    fireEvent.keyDown(shown(), { key: 'Enter' });
    expect(input('{{내용}}').value).toBe('*새* 안내');
  });

  it('leaves no field out of reach of the keyboard when a stream from an empty memo fails', async () => {
    standardBackend();
    await loadTemplate();
    fireEvent.click(screen.getAllByText('AI 지시')[0].closest('button')!);
    await waitFor(() => expect(argsOf('GenerateAIStreamTiered')).toHaveLength(1));
    emit('ai:error', '연결 끊김');
    // Rendered empty, without a toggle: only the rendered value itself opens it.
    expect(screen.queryByText('✏️ 편집')).toBeNull();
    const shown = screen.getByRole('button', { name: '{{이름}}' });
    expect(shown.textContent).toBe('내용 없음');
    fireEvent.keyDown(shown, { key: 'Enter' });
    expect(document.activeElement).toBe(input('{{이름}}'));
  });

  it('names the busy layer over the window by its own words while the whole document is written', async () => {
    let answer: (text: string) => void = () => {};
    standardBackend({ SearchKnowledge: [], GenerateAISyncTiered: () => new Promise<string>((resolve) => (answer = resolve)), PreviewHwpx: { success: true, pages: [] } });
    await loadTemplate();
    fireEvent.click(screen.getByText('문서 전체 자동 완성'));
    const layer = await screen.findByRole('alertdialog', { name: 'AI가 전체 내용을 작성 중입니다...' });
    expect(document.getElementById(layer.getAttribute('aria-describedby') ?? '')?.textContent).toBe('항목이 많을 경우 잠시 시간이 소요될 수 있습니다. 창을 닫지 마세요.');
    answer('{"내용": "안내"}');
    await screen.findByText('전체 양식 작성 완료!');
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });

  it('completes the whole document with the knowledge base, previews and offers to save', async () => {
    standardBackend({
      SearchKnowledge: [{ doc_title: '체험학습 규정', display_text: '사전 신청' }],
      GenerateAISyncTiered: '```json\n{"내용": "- 일정 **안내**", "학교 명": "한빛초"}\n```',
      PreviewHwpx: { success: true, pages: ['TkVX'] },
    });
    await loadTemplate();
    type('{{이름}}', '김하늘');
    fireEvent.click(screen.getByText('문서 전체 자동 완성'));
    await screen.findByText('전체 양식 작성 완료!');
    expect(argsOf('SearchKnowledge')).toEqual([['2025 계획서 김하늘', 3]]);
    const [model, prompt, tier, task] = argsOf('GenerateAISyncTiered')[0] as string[];
    expect([model, tier, task]).toEqual(['gpt-4o-mini', 'standard', 'official_doc']);
    expect(prompt).toContain('--- 참고 문서 1 (체험학습 규정) ---\n사전 신청\n');
    expect(prompt).toContain('- {{이름}}: 김하늘\n');
    expect(prompt.endsWith('{\n  "{{내용}}": "작성할 내용",\n  "학교명": "작성할 내용"\n}')).toBe(true);
    await waitFor(() => expect(argsOf('PreviewHwpx')).toHaveLength(1));
    expect(argsOf('PreviewHwpx')[0]).toEqual([kPath, JSON.stringify({ '{{이름}}': '김하늘', '{{내용}}': '· 일정 안내', school: '한빛초' })]);
    await waitFor(() => expect((screen.getByAltText('page 1') as HTMLImageElement).src).toContain('TkVX'));
    expect(toasts).toContainEqual(['success', '전체 자동 완성 성공!']);

    // A failed save leaves the dialog open; a saved one closes it.
    backend({ SelectSaveFile: '/o.hwp', FillHwpxWithQuenlo: '{"success":false,"error":"디스크 가득 참"}' });
    fireEvent.click(screen.getByText('새 파일로 저장'));
    await waitFor(() => expect(toasts.at(-1)).toEqual(['error', '저장 실패: 디스크 가득 참']));
    screen.getByText('전체 양식 작성 완료!');
    backend({ FillHwpxWithQuenlo: '{"success":true}' });
    fireEvent.click(screen.getByText('새 파일로 저장'));
    await waitFor(() => expect(screen.queryByText('전체 양식 작성 완료!')).toBeNull());
  });

  it.each([
    ['죄송합니다. 작성할 수 없습니다.', ['error', 'AI의 응답 형식을 해석할 수 없습니다. 다시 시도해 주세요.']],
    ['{"무관": "x"}', ['warning', 'AI가 문서 내용을 작성했으나 올바른 변수명으로 연결하지 못했습니다.']],
    [new Error('QUOTA'), ['error', '전체 자동 완성 실패: QUOTA']],
  ])('an answer %j ends with a toast and typed values kept', async (answer, toast) => {
    vi.spyOn(console, 'log').mockImplementation(() => {});
    vi.spyOn(console, 'error').mockImplementation(() => {});
    standardBackend({ SearchKnowledge: new Error('RAG engine not initialized'), GenerateAISyncTiered: answer });
    await loadTemplate();
    type('{{이름}}', '김하늘');
    fireEvent.click(screen.getByText('문서 전체 자동 완성'));
    await waitFor(() => expect(toasts.at(-1)).toEqual(toast));
    expect(console.error).toHaveBeenCalledWith('RAG Search Error during autofill:', 'RAG engine not initialized');
    expect(input('{{이름}}').value).toBe('김하늘');
    expect(screen.queryByText('AI가 전체 내용을 작성 중입니다...')).toBeNull();
  });

  it('saves an HWPX template through the filler with plain values under their names', async () => {
    standardBackend({
      SelectSaveFile: '/home/t/결과.hwp',
      FillHwpxWithQuenlo: '{"success":true,"unmatched":["school"]}',
    });
    await loadTemplate();
    type('{{이름}}', '**김하늘**');
    fireEvent.click(screen.getByText('채워진 양식으로 새 파일 저장'));
    await waitFor(() => expect(toasts.at(-1)).toEqual(['success', '저장 완료!\n/home/t/결과.hwp']));
    expect(argsOf('FillHwpxWithQuenlo')).toEqual([
      [kPath, '/home/t/결과.hwp', JSON.stringify({ '{{이름}}': '김하늘', '{{내용}}': '', school: '' })],
    ]);
    expect(toasts).toContainEqual(['warning', '저장 완료되었으나 다음 변수는 서식 내에서 대체되지 못했습니다: school']);
  });

  it.each([
    ['an HWPX template', kPath, { FillHwpxWithQuenlo: '{"success":true,"unmatched":["school","{{내용}}"]}' }],
    ['an HWP template', '/home/t/양식.hwp', { FillHwpTemplateMulti: { success: true, unmatched: ['school', '{{내용}}'] } }],
  ])('saving %s warns of the names that found no place', async (_, path, answer) => {
    standardBackend({ SelectTemplateFile: path, SelectSaveFile: '/home/t/결과', ...answer });
    await loadTemplate();
    fireEvent.click(screen.getByText('채워진 양식으로 새 파일 저장'));
    await waitFor(() => expect(toasts).toContainEqual(['success', '저장 완료!\n/home/t/결과']));
    expect(toasts).toContainEqual(['warning', '저장 완료되었으나 다음 변수는 서식 내에서 대체되지 못했습니다: school, {{내용}}']);
  });

  it.each([
    ['{"success":false,"error":"템플릿 생성 실패: exit status 1\\n"}', '저장 실패: 템플릿 생성 실패: exit status 1\n'],
    ['{"success":false}', '저장 실패: 알 수 없는 오류'],
    ['not json', /^저장 실패: JSON 파싱 실패: /],
  ])('a failed save %j says why', async (answer, message) => {
    standardBackend({ SelectSaveFile: '/o.hwp', FillHwpxWithQuenlo: answer });
    await loadTemplate();
    fireEvent.click(screen.getByText('채워진 양식으로 새 파일 저장'));
    await waitFor(() => expect(toasts.at(-1)?.[0]).toBe('error'));
    expect(toasts.at(-1)?.[1]).toMatch(message);
  });

  it('fills an HWP template through the word processor and adds fields by hand', async () => {
    standardBackend({
      SelectTemplateFile: 'C:\\서식\\양식.HWP',
      SelectSaveFile: 'C:\\out.hwp',
      FillHwpTemplateMulti: { success: false, error: '저장 실패' },
      PreviewHwp: { success: false, error: '채우기 오류: 변수 파싱 실패' },
    });
    await loadTemplate();
    vi.spyOn(window, 'prompt').mockReturnValueOnce('  내용1 ').mockReturnValueOnce('학교명');
    fireEvent.click(screen.getByText('지정되지 않은 변수 수동 추가하기'));
    fireEvent.click(screen.getByText('지정되지 않은 변수 수동 추가하기'));
    screen.getByText('추출된 템플릿 필드 (4개)');
    expect(toasts.at(-1)).toEqual(['warning', '이미 존재하는 변수명입니다.']);
    fireEvent.click(screen.getByText('채워진 양식으로 새 파일 저장'));
    await waitFor(() => expect(toasts.at(-1)).toEqual(['error', '저장 실패: 저장 실패']));
    expect(argsOf('FillHwpTemplateMulti')[0]).toEqual([
      'C:\\서식\\양식.HWP',
      { '{{이름}}': '', '{{내용}}': '', school: '', 내용1: '' },
      'C:\\out.hwp',
    ]);
    fireEvent.click(screen.getByText('현재 내용으로 미리보기'));
    await waitFor(() => expect(toasts.at(-1)).toEqual(['error', '미리보기 생성 실패: 채우기 오류: 변수 파싱 실패']));
  });
});
