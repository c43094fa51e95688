import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { argsOf, backend, resetBackend } from '../testing/recordingBackend';
import { toast } from '../testing/toastRecorder';
import { noLocalModelMessage } from '../ai/modelRouting';
import { kAttachmentHead } from './attachments';
import { CounselingPage } from './CounselingPage';

vi.mock('sonner', async () => (await import('../testing/toastRecorder')).sonnerModule);

const user = { mode: 'school' as const, grade: 3, classNum: 2 };
const students = [
  { id: 's1', number: 1, name: '김하나', grade: 3, class_num: 2 },
  { id: 's2', number: 2, name: '이둘', grade: 3, class_num: 2 },
];
const lifeContent = `배려심이 깊음.${kAttachmentHead}- [사진.png](http://127.0.0.1:5200/api/core/files/f1)`;
const notes: Record<string, unknown> = {
  s1: [
    { id: 'n2', student_id: 's1', date: '2026-03-05T00:00:00.000Z', type: '[생활] 교우관계', content: lifeContent, created_at: '2026-03-05T01:00:00Z' },
    { id: 'n1', student_id: 's1', date: '2026-03-04T00:00:00.000Z', type: '학업', content: '수학 상담', created_at: '2026-03-04T01:00:00Z' },
  ],
  s2: null,
};

function page(mode: 'counseling' | 'liferecord', clipboardMode = false, onToggleClipboard = () => {}) {
  return render(<CounselingPage user={user} mode={mode} clipboardMode={clipboardMode} onToggleClipboard={onToggleClipboard} />);
}

async function openStudent(name: string) {
  fireEvent.click(await screen.findByRole('button', { name: new RegExp(name) }));
}

async function openNewForm(title: string) {
  fireEvent.click(await screen.findByRole('button', { name: `새 ${title} 추가` }));
  return screen.getByLabelText(`${title} 내용 *`) as HTMLTextAreaElement;
}

beforeEach(() => {
  resetBackend();
  vi.stubGlobal('fetch', vi.fn(async () => Promise.reject(new TypeError('network down'))));
  backend({
    GetLocalStudents: JSON.stringify(students),
    GetCounselingRecords: (id: unknown) => notes[id as string] ?? null,
    GetLocalModels: ['nomic-embed-text', 'qwen2.5:1.5b'],
    SaveCounselingRecord: null,
    UpdateCounselingRecord: null,
    DeleteCounselingRecord: null,
  });
});
afterEach(() => {
  cleanup();
  vi.clearAllMocks();
  vi.unstubAllGlobals();
});

describe('counselling page', () => {
  it('shows each mode only its own notes', async () => {
    page('counseling');
    await openStudent('김하나');
    await screen.findByText('수학 상담');
    expect(screen.queryByText('배려심이 깊음.')).toBeNull();
    cleanup();

    page('liferecord');
    await openStudent('김하나');
    await screen.findByText('배려심이 깊음.');
    expect(screen.queryByText('수학 상담')).toBeNull();
    screen.getByText('교우관계');
    const link = screen.getByRole('link', { name: /사진\.png/ });
    expect(link.getAttribute('href')).toBe('http://127.0.0.1:5200/api/core/files/f1');
    expect(link.getAttribute('target')).toBe('_blank');
    expect(argsOf('GetLocalStudents')).toEqual([[3, 2], [3, 2]]);
  });

  it('never links a stored javascript: address', async () => {
    notes.s2 = [
      { id: 'x', student_id: 's2', date: '2026-03-05T00:00:00.000Z', type: '학업', content: `메모${kAttachmentHead}- [클릭](javascript:alert(1))`, created_at: '' },
    ];
    page('counseling');
    await openStudent('이둘');
    await screen.findByText('메모');
    screen.getByText('클릭');
    expect(screen.queryByRole('link')).toBeNull();
    notes.s2 = null;
  });

  it('with no local model shows the install notice and sends nothing', async () => {
    backend({ GetLocalModels: [] });
    page('liferecord');
    await openStudent('이둘');
    const text = await openNewForm('생활기록(행동특성)');
    fireEvent.change(text, { target: { value: '성실함' } });
    fireEvent.click(screen.getByRole('button', { name: 'AI 문장 생성' }));
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith(noLocalModelMessage));
    expect(argsOf('GenerateAISyncTiered')).toEqual([]);
    expect(text.value).toBe('성실함');
  });

  it('shows the server-connecting message when the model server refuses', async () => {
    backend({
      GenerateAISyncTiered: new Error(
        'AI 서버 오류 연결 실패: Post "http://localhost:11434/api/chat": dial tcp 127.0.0.1:11434: connect: connection refused',
      ),
    });
    page('counseling');
    await openStudent('이둘');
    const text = await openNewForm('상담 및 관찰 기록');
    fireEvent.change(text, { target: { value: '교우 갈등' } });
    fireEvent.click(screen.getByRole('button', { name: 'AI 문장 생성' }));
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith('서버 연결 중입니다. 잠시 후에 다시 시도해 주세요.'));
    expect(text.value).toBe('교우 갈등');
  });

  it('writes the cleaned AI sentence from the local model into the text', async () => {
    let release: (v: string) => void = () => {};
    backend({ GenerateAISyncTiered: () => new Promise<string>((r) => (release = r)) });
    page('liferecord');
    await openStudent('이둘');
    const text = await openNewForm('생활기록(행동특성)');
    fireEvent.click(screen.getByRole('button', { name: '+ 성실함' }));
    fireEvent.click(screen.getByRole('button', { name: '+ 성실함' }));
    expect(text.value).toBe('성실함');
    fireEvent.click(screen.getByRole('button', { name: 'AI 문장 생성' }));
    const busy = await screen.findByRole('button', { name: /보안 모드\(로컬\) 사용 중/ });
    expect((busy as HTMLButtonElement).disabled).toBe(true);
    await act(async () => release('수정된 문장은: "성실하게 생활함."'));
    await waitFor(() => expect(text.value).toBe('성실하게 생활함.'));
    expect(toast.success).toHaveBeenCalledWith('AI가 문장을 성공적으로 생성했습니다.');
    const [model, prompt, tier, task] = argsOf('GenerateAISyncTiered')[0];
    expect([model, tier, task]).toEqual(['qwen2.5:1.5b', 'standard', 'counsel_opinion']);
    expect(prompt).toContain('[입력 내용]\n성실함\n');
  });

  it('adds only uploaded files and saves them with the note as a life record', async () => {
    const uploads = [
      [{ success: false, id: '', file_name: '', content_type: '', size: 0, error: '업로드 실패 (413): too large' }],
      [
        { success: true, id: 'f9', file_name: '관찰.png', content_type: 'image/png', size: 3, url: 'http://127.0.0.1:5200/api/core/files/f9' },
      ],
      null,
    ];
    backend({ SelectAndUploadFiles: () => uploads.shift() });
    page('liferecord');
    await openStudent('이둘');
    const text = await openNewForm('생활기록(행동특성)');
    fireEvent.change(screen.getByLabelText('영역 유형'), { target: { value: '교우관계' } });
    fireEvent.change(text, { target: { value: '친구를 잘 도와줌.' } });

    const upload = screen.getByRole('button', { name: '파일 올리기' });
    fireEvent.click(upload);
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith('업로드 실패: 업로드 실패 (413): too large'));
    screen.getByText('첨부된 파일이 없습니다.');
    fireEvent.click(upload);
    await waitFor(() => expect(toast.success).toHaveBeenCalledWith('1개의 파일이 정상적으로 업로드되었습니다.'));
    screen.getByText('관찰.png');
    fireEvent.click(upload);
    await waitFor(() => expect(argsOf('SelectAndUploadFiles')).toHaveLength(3));
    expect(toast.info).toHaveBeenCalledWith('파일 선택 및 업로드를 시작합니다...');

    fireEvent.click(screen.getByRole('button', { name: '저장하기' }));
    await waitFor(() => expect(toast.success).toHaveBeenCalledWith('생활기록(행동특성)이(가) 저장되었습니다.'));
    const [studentId, date, type, content] = argsOf('SaveCounselingRecord')[0];
    expect(studentId).toBe('s2');
    expect(date).toMatch(/^\d{4}-\d{2}-\d{2}T00:00:00\.000Z$/);
    expect(type).toBe('[생활] 교우관계');
    expect(content).toBe(`친구를 잘 도와줌.${kAttachmentHead}- [관찰.png](http://127.0.0.1:5200/api/core/files/f9)`);
  });

  it('changes a note keeping its files, and refuses a blank text', async () => {
    page('liferecord');
    await openStudent('김하나');
    fireEvent.click(await screen.findByRole('button', { name: '수정' }));
    const text = screen.getByLabelText('생활기록(행동특성) 내용 *') as HTMLTextAreaElement;
    expect(text.value).toBe('배려심이 깊음.');
    expect((screen.getByLabelText('기록 날짜') as HTMLInputElement).value).toBe('2026-03-05');
    screen.getByText('사진.png', { selector: '.counsel-chip span' });

    fireEvent.change(text, { target: { value: '  ' } });
    fireEvent.click(screen.getByRole('button', { name: '수정하기' }));
    expect(toast.error).toHaveBeenCalledWith('생활기록(행동특성) 내용을 입력해주세요.');
    fireEvent.change(text, { target: { value: '배려심이 매우 깊음.' } });
    fireEvent.click(screen.getByRole('button', { name: '수정하기' }));
    await waitFor(() => expect(toast.success).toHaveBeenCalledWith('생활기록(행동특성)이(가) 수정되었습니다.'));
    expect(argsOf('UpdateCounselingRecord')[0]).toEqual([
      'n2',
      '2026-03-05T00:00:00.000Z',
      '[생활] 교우관계',
      lifeContent.replace('배려심이 깊음.', '배려심이 매우 깊음.'),
    ]);
  });

  it('keeps a note its kind: handed the other mode, an open form closes instead of saving as the other kind', async () => {
    const direct = render(<CounselingPage user={user} mode="counseling" clipboardMode={false} onToggleClipboard={() => {}} />);
    fireEvent.click(await within(direct.container).findByRole('button', { name: /김하나/ }));
    fireEvent.click(await within(direct.container).findByRole('button', { name: '수정' }));
    direct.rerender(<CounselingPage user={user} mode="liferecord" clipboardMode={false} onToggleClipboard={() => {}} />);
    await waitFor(() => expect(within(direct.container).queryByRole('button', { name: '수정하기' })).toBeNull());
    expect(argsOf('UpdateCounselingRecord')).toEqual([]);
  });

  it('stores a new note only under the student it was started for', async () => {
    page('counseling');
    await openStudent('김하나');
    const text = await openNewForm('상담 및 관찰 기록');
    fireEvent.change(text, { target: { value: '김하나 학생과 진로 상담' } });
    await openStudent('이둘');
    await waitFor(() => expect(screen.queryByLabelText('상담 및 관찰 기록 내용 *')).toBeNull());
    expect(screen.queryByRole('button', { name: '저장하기' })).toBeNull();

    const fresh = await openNewForm('상담 및 관찰 기록');
    expect(fresh.value).toBe('');
    fireEvent.change(fresh, { target: { value: '이둘 학생 교우관계' } });
    fireEvent.click(screen.getByRole('button', { name: '저장하기' }));
    await waitFor(() => expect(argsOf('SaveCounselingRecord')).toHaveLength(1));
    expect(argsOf('SaveCounselingRecord')[0][0]).toBe('s2');
    expect(argsOf('SaveCounselingRecord')[0][3]).toBe('이둘 학생 교우관계');
  });

  it('drops a late AI sentence or upload once its form gave way to another', async () => {
    const upload = [{ success: true, id: 'f9', file_name: '늦은파일.png', content_type: 'image/png', size: 3, url: 'http://h/f9' }];
    // Reopened as: a form for another student, a new form for the same student, the note of another.
    for (const reopen of ['other student', 'same student', 'edit note']) {
      let answer: (v: string) => void = () => {};
      let files: (v: unknown) => void = () => {};
      backend({
        GenerateAISyncTiered: () => new Promise<string>((r) => (answer = r)),
        SelectAndUploadFiles: () => new Promise((r) => (files = r)),
      });
      const view = page('counseling');
      await openStudent('김하나');
      const text = await openNewForm('상담 및 관찰 기록');
      fireEvent.change(text, { target: { value: '교우 관계' } });
      const asked = argsOf('GenerateAISyncTiered').length;
      fireEvent.click(screen.getByRole('button', { name: 'AI 문장 생성' }));
      fireEvent.click(screen.getByRole('button', { name: '파일 올리기' }));
      await waitFor(() => expect(argsOf('GenerateAISyncTiered')).toHaveLength(asked + 1));
      if (reopen === 'other student') await openStudent('이둘');
      if (reopen === 'same student') fireEvent.click(screen.getByRole('button', { name: '새 상담 및 관찰 기록 추가' }));
      if (reopen !== 'edit note') {
        await waitFor(() => expect(screen.queryByLabelText('상담 및 관찰 기록 내용 *')).toBeNull());
        await openNewForm('상담 및 관찰 기록');
      } else {
        fireEvent.click(await screen.findByRole('button', { name: '수정' }));
      }
      const shown = screen.getByLabelText('상담 및 관찰 기록 내용 *') as HTMLTextAreaElement;
      const before = shown.value;
      await act(async () => answer('늦게 온 김하나의 문장.'));
      await act(async () => files(upload));
      expect(shown.value).toBe(before);
      expect(screen.queryByText('늦은파일.png')).toBeNull();
      expect(toast.success).not.toHaveBeenCalled();
      fireEvent.change(shown, { target: { value: `${reopen} 메모` } });
      fireEvent.click(screen.getByRole('button', { name: /저장하기|수정하기/ }));
      await waitFor(() => expect(toast.success).toHaveBeenCalled());
      const saved = [...argsOf('SaveCounselingRecord'), ...argsOf('UpdateCounselingRecord')].at(-1)!;
      expect(String(saved[3])).toBe(`${reopen} 메모`);
      view.unmount();
      vi.clearAllMocks();
    }
  });

  it('deletes a note after the confirmation, and keeps it when the teacher declines', async () => {
    const confirm = vi.spyOn(window, 'confirm').mockReturnValueOnce(false).mockReturnValueOnce(true);
    page('counseling');
    await openStudent('김하나');
    fireEvent.click(await screen.findByRole('button', { name: '삭제' }));
    expect(confirm).toHaveBeenLastCalledWith('이 상담 및 관찰 기록을(를) 삭제하시겠습니까?');
    expect(argsOf('DeleteCounselingRecord')).toEqual([]);
    fireEvent.click(screen.getByRole('button', { name: '삭제' }));
    await waitFor(() => expect(toast.success).toHaveBeenCalledWith('삭제되었습니다.'));
    expect(argsOf('DeleteCounselingRecord')).toEqual([['n1']]);
    expect(argsOf('GetCounselingRecords').length).toBeGreaterThanOrEqual(2);
  });

  it('copy panel lists life records and copies the content exactly as stored', async () => {
    const writeText = vi.fn(async () => {});
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    const off = vi.fn();
    page('liferecord', true, off);
    const panel = await screen.findByRole('dialog');
    const row = (await within(panel).findByText('김하나')).closest('tr') as HTMLElement;
    expect(within(panel).queryByText('수학 상담')).toBeNull();
    fireEvent.click(within(row).getAllByRole('button')[1]);
    await waitFor(() => expect(writeText).toHaveBeenCalledWith(lifeContent));
    expect(toast.success).toHaveBeenCalledWith(`[내용] 복사완료\n${lifeContent}`, { id: 'modal-copy-toast', duration: 3000 });
    fireEvent.click(within(row).getByRole('button', { name: '📅 2026-03-05' }));
    await waitFor(() => expect(writeText).toHaveBeenCalledWith('2026-03-05'));
    fireEvent.click(within(panel).getByRole('button', { name: /나이스 클립보드 끄기/ }));
    expect(off).toHaveBeenCalled();
  });

  it('copy panel: Escape turns the clipboard mode off and Tab stays inside', async () => {
    const off = vi.fn();
    page('liferecord', true, off);
    const panel = await screen.findByRole('dialog');
    await within(panel).findByText('김하나');
    const buttons = within(panel).getAllByRole('button');
    buttons[buttons.length - 1].focus();
    fireEvent.keyDown(document, { key: 'Tab' });
    expect(document.activeElement).toBe(buttons[0]);
    fireEvent.keyDown(document, { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(buttons[buttons.length - 1]);
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(off).toHaveBeenCalledTimes(1);
  });

  it('shows no copy panel on the counselling page', async () => {
    page('counseling', true);
    await screen.findByRole('button', { name: /김하나/ });
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
