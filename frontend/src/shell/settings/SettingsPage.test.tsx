import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { App } from '../../bridge';
import type { AppMode, UserRecord } from '../../ui/user';
import { SettingsPage } from './SettingsPage';
import { argsOf, backend, calls, resetBackend } from '../../testing/recordingBackend';
import type { Fakes } from '../../testing/recordingBackend';
import { clearToasts, toast } from '../../testing/toastRecorder';

vi.mock('sonner', async () => (await import('../../testing/toastRecorder')).sonnerModule);

const batchA = {
  batch_id: 'backup_1700000000000_all',
  reason: 'mode_switch_to_school',
  backed_up_at: '2025-03-01T09:15:30+09:00',
  student_count: 30,
  classes: '3-2',
};
const batchB = { batch_id: 'backup_1690000000000_3_1', reason: 'sync_overwrite', backed_up_at: 'not a time', student_count: 25, classes: '' };

let confirmSpy: ReturnType<typeof vi.spyOn>;

function show(mode: AppMode, ops: Fakes = {}, onSwitchMode = vi.fn(async (_m: AppMode) => {})) {
  backend({
    GetLocalStudentBackupBatches: [],
    GetLockTimeout: 20,
    SetLockTimeout: undefined,
    CountLocalStudents: 0,
    BackupAllLocalStudents: { batch_id: 'b', count: 0 },
    ...ops,
  });
  const user: UserRecord = { name: '김교사', mode };
  render(
    <SettingsPage
      user={user}
      isPersonal={mode === 'personal'}
      navigateDirect={() => {}}
      onBackToModeChoice={() => {}}
      onSwitchMode={onSwitchMode}
      onPersonalProfileUpdated={() => {}}
    />,
  );
  return onSwitchMode;
}

const card = (title: string) => screen.getByRole('button', { name: new RegExp(title) }) as HTMLButtonElement;

async function loaded() {
  await waitFor(() => expect(argsOf('GetLockTimeout')).toHaveLength(1));
  await act(async () => {});
}

beforeEach(() => {
  resetBackend();
  clearToasts();
  confirmSpy = vi.spyOn(window, 'confirm').mockReturnValue(true);
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('sections', () => {
  const headings = () => screen.getAllByRole('heading', { level: 2 }).map((h) => h.textContent?.trim());

  it('school mode: mode, account, student-web card, AI, announcements, security', async () => {
    show('school');
    await loaded();
    expect(headings()).toEqual([
      '사용 모드',
      '사용자 정보 및 비밀번호 변경',
      '학생 기기 등록',
      'AI 성능 진단',
      '로컬 AI 관리',
      '공지사항',
      '보안 및 개인정보',
    ]);
    expect(screen.queryByText(/통합 마법사/)).toBeNull();
  });

  it('personal mode: the profile sections and the adoption wizard entry', async () => {
    show('personal');
    await loaded();
    expect(headings()).toEqual(['사용 모드', '내 프로필', '비밀번호 변경', 'AI 성능 진단', '로컬 AI 관리', '공지사항', '보안 및 개인정보']);
    screen.getByText('학교가 kestrowan를 도입했나요? — 통합 마법사');
  });

  it('marks the current mode and keeps it from being pressed', async () => {
    show('personal');
    await loaded();
    const personal = card('개인용 모드');
    expect(personal.disabled).toBe(true);
    within(personal).getByText('현재 사용 중');
    within(personal).getByText('✓ 사용 중');
    within(card('학교용 모드')).getByText(/이 모드로 전환/);
    expect(card('학교용 모드').disabled).toBe(false);
  });
});

describe('mode switch', () => {
  it('backs up the roster before a switch to school mode, then switches and reloads the list', async () => {
    const onSwitchMode = show('personal', {
      CountLocalStudents: 30,
      BackupAllLocalStudents: { batch_id: 'backup_1_all', count: 30 },
    });
    await loaded();
    fireEvent.click(card('학교용 모드'));
    await waitFor(() => expect(onSwitchMode).toHaveBeenCalledWith('school'));
    await waitFor(() => expect(argsOf('GetLocalStudentBackupBatches')).toHaveLength(2));
    expect(confirmSpy).toHaveBeenCalledWith(
      '학교용 모드로 전환합니다.\n\n현재 PC에 학생 30명이 등록되어 있습니다.\n학교 모드에서 학교 서버 명단으로 동기화할 때, 같은 학년/반의 학생은 학교 명단으로 교체됩니다.\n\n[확인] 현재 학생 명단을 백업 테이블로 옮긴 후 전환\n[취소] 전환하지 않음 (개인용 유지)',
    );
    expect(argsOf('BackupAllLocalStudents')).toEqual([['mode_switch_to_school']]);
    expect(toast.success).toHaveBeenCalledWith('학생 30명을 백업 테이블에 보관했습니다.');
    expect(calls.map(([n]) => n).slice(2)).toEqual(['CountLocalStudents', 'BackupAllLocalStudents', 'GetLocalStudentBackupBatches']);
  });

  it.each([
    { failure: '로컬 DB가 초기화되지 않았습니다', shown: '백업 실패: 로컬 DB가 초기화되지 않았습니다\n안전을 위해 모드 전환을 중단합니다.' },
    { failure: '', shown: '백업 실패: 알 수 없는 오류\n안전을 위해 모드 전환을 중단합니다.' },
  ])('a failed backup stops the switch ($shown)', async ({ failure, shown }) => {
    const onSwitchMode = show('personal', { CountLocalStudents: 3, BackupAllLocalStudents: new Error(failure) });
    await loaded();
    fireEvent.click(card('학교용 모드'));
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith(shown));
    expect(onSwitchMode).not.toHaveBeenCalled();
    await waitFor(() => expect(card('학교용 모드').disabled).toBe(false));
  });

  it('cancelling the first question leaves mode and roster alone', async () => {
    confirmSpy.mockReturnValue(false);
    const onSwitchMode = show('personal', { CountLocalStudents: 30 });
    await loaded();
    fireEvent.click(card('학교용 모드'));
    await waitFor(() => expect(confirmSpy).toHaveBeenCalledTimes(1));
    await act(async () => {});
    expect(argsOf('BackupAllLocalStudents')).toEqual([]);
    expect(onSwitchMode).not.toHaveBeenCalled();
  });

  it.each([
    { label: 'an empty roster', count: 0 },
    { label: 'a failing count', count: new Error('x') },
  ])('asks the short question for $label and backs nothing up', async ({ count }) => {
    const onSwitchMode = show('personal', { CountLocalStudents: count });
    await loaded();
    fireEvent.click(card('학교용 모드'));
    await waitFor(() => expect(onSwitchMode).toHaveBeenCalledWith('school'));
    expect(confirmSpy).toHaveBeenCalledWith('학교용 모드로 전환합니다. 계속할까요?');
    expect(argsOf('BackupAllLocalStudents')).toEqual([]);
  });

  it('asks before a switch to personal mode, and shows the switch in progress', async () => {
    let finish!: () => void;
    const onSwitchMode = vi.fn(() => new Promise<void>((r) => (finish = r)));
    show('school', {}, onSwitchMode);
    await loaded();
    fireEvent.click(card('개인용 모드'));
    await waitFor(() => expect(onSwitchMode).toHaveBeenCalledWith('personal'));
    expect(confirmSpy).toHaveBeenCalledWith(
      '개인용 모드로 전환합니다. 학교 서버 데이터는 유지되며, 다시 학교용으로 돌아오면 그대로 보입니다. 계속할까요?',
    );
    within(card('개인용 모드')).getByText('전환 중...');
    expect(card('개인용 모드').disabled).toBe(true);
    expect(card('학교용 모드').disabled).toBe(true);
    expect(argsOf('CountLocalStudents')).toEqual([]);
    await act(async () => finish());
    within(card('개인용 모드')).getByText(/이 모드로 전환/);
  });
});

describe('roster backups', () => {
  it('lists the batches with their labels and restores one with the count returned', async () => {
    show('school', { GetLocalStudentBackupBatches: [batchA, batchB], RestoreLocalStudentsBackup: 12 });
    await loaded();
    screen.getByText('백업된 학생 명단 (2건)');
    screen.getByText('학생 30명 · 학급 3-2');
    screen.getByText('학생 25명 · 학급 -');
    screen.getByText(/· 학교용 모드로 전환 시 백업$/);
    screen.getByText('not a time · 학교 명단 동기화 시 자동 백업');

    const rowA = screen.getByText('학생 30명 · 학급 3-2').closest('li')!;
    fireEvent.click(within(rowA).getByRole('button', { name: '복원' }));
    await waitFor(() => expect(toast.success).toHaveBeenCalledWith('12명을 학생 명단으로 복원했습니다.'));
    expect(confirmSpy).toHaveBeenCalledWith(
      '3-2 (30명) 학생 백업을 로컬 학생 명단으로 복원합니다.\n이미 같은 ID로 존재하는 학생은 건너뜁니다. 계속할까요?',
    );
    expect(argsOf('RestoreLocalStudentsBackup')).toEqual([['backup_1700000000000_all']]);
  });

  it.each([
    { answer: 0, shown: '0명을 학생 명단으로 복원했습니다.' },
    { answer: null, shown: '0명을 학생 명단으로 복원했습니다.' },
  ])('reports $answer restored students as 0', async ({ answer, shown }) => {
    show('school', { GetLocalStudentBackupBatches: [batchA], RestoreLocalStudentsBackup: answer });
    await loaded();
    fireEvent.click(screen.getByRole('button', { name: '복원' }));
    await waitFor(() => expect(toast.success).toHaveBeenCalledWith(shown));
  });

  it('reports a failed restore and keeps the buttons of a batch off while it is handled', async () => {
    let fail!: (text: string) => void;
    show('school', { GetLocalStudentBackupBatches: [batchA, batchB] });
    App.RestoreLocalStudentsBackup = () => new Promise((_, reject) => (fail = reject));
    await loaded();
    const rowA = screen.getByText('학생 30명 · 학급 3-2').closest('li')!;
    const rowB = screen.getByText('학생 25명 · 학급 -').closest('li')!;
    fireEvent.click(within(rowA).getByRole('button', { name: '복원' }));
    await act(async () => {});
    expect((within(rowA).getByRole('button', { name: '영구삭제' }) as HTMLButtonElement).disabled).toBe(true);
    expect((within(rowB).getByRole('button', { name: '복원' }) as HTMLButtonElement).disabled).toBe(false);
    await act(async () => fail(''));
    expect(toast.error).toHaveBeenCalledWith('복원 실패: 알 수 없는 오류');
    expect((within(rowA).getByRole('button', { name: '복원' }) as HTMLButtonElement).disabled).toBe(false);
  });

  it('deletes a batch after the question and loads the list again', async () => {
    const lists = [[batchA, batchB], [batchB]];
    show('school', { GetLocalStudentBackupBatches: () => lists.shift() ?? [], DeleteLocalStudentsBackup: undefined });
    await loaded();
    const rowA = screen.getByText('학생 30명 · 학급 3-2').closest('li')!;
    fireEvent.click(within(rowA).getByRole('button', { name: '영구삭제' }));
    await waitFor(() => expect(toast.success).toHaveBeenCalledWith('백업을 삭제했습니다.'));
    expect(confirmSpy).toHaveBeenCalledWith('3-2 (30명) 백업을 영구 삭제합니다. 되돌릴 수 없습니다. 계속할까요?');
    await waitFor(() => screen.getByText('백업된 학생 명단 (1건)'));
    expect(argsOf('DeleteLocalStudentsBackup')).toEqual([['backup_1700000000000_all']]);
  });

  it('a failed delete or reload keeps the list; a declined question calls nothing', async () => {
    show('school', { GetLocalStudentBackupBatches: [batchA], DeleteLocalStudentsBackup: new Error('database is locked') });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await loaded();
    confirmSpy.mockReturnValueOnce(false);
    fireEvent.click(screen.getByRole('button', { name: '영구삭제' }));
    expect(argsOf('DeleteLocalStudentsBackup')).toEqual([]);
    fireEvent.click(screen.getByRole('button', { name: '영구삭제' }));
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith('삭제 실패: database is locked'));
    backend({ GetLocalStudentBackupBatches: new Error('x') });
    fireEvent.click(screen.getByRole('button', { name: '새로고침' }));
    await act(async () => {});
    screen.getByText('백업된 학생 명단 (1건)');
    backend({ GetLocalStudentBackupBatches: 'not a list' });
    fireEvent.click(screen.getByRole('button', { name: '새로고침' }));
    await waitFor(() => expect(screen.queryByText(/백업된 학생 명단/)).toBeNull());
  });
});

describe('lock time-out', () => {
  const choice = (label: string) => screen.getByRole('radio', { name: label }) as HTMLInputElement;

  it('shows the stored value, and none for a value outside the choices', async () => {
    show('school', { GetLockTimeout: 45 });
    await loaded();
    expect(screen.getAllByRole('radio').filter((r) => (r as HTMLInputElement).checked)).toEqual([]);
    fireEvent.click(choice('30분'));
    await waitFor(() => expect(toast.success).toHaveBeenCalledWith('화면 잠금 시간이 30분으로 변경되었습니다.'));
    expect(choice('30분').checked).toBe(true);
    expect(argsOf('SetLockTimeout')).toEqual([[30]]);
  });

  it('toasts only after the change took, and shows the stored value again when it failed', async () => {
    let fail!: (text: string) => void;
    show('school', { GetLockTimeout: 10 });
    await loaded();
    expect(choice('10분').checked).toBe(true);
    App.SetLockTimeout = () => new Promise((_, reject) => (fail = reject));
    fireEvent.click(choice('60분'));
    expect(choice('60분').checked).toBe(true);
    expect(toast.success).not.toHaveBeenCalled();
    await act(async () => fail('secure DB not initialized'));
    await waitFor(() => expect(choice('10분').checked).toBe(true));
    expect(toast.error).toHaveBeenCalledWith('잠금 시간 저장에 실패했습니다.');
    expect(toast.success).not.toHaveBeenCalled();
  });

  it('shows the default until the stored value arrives', async () => {
    show('school', { GetLockTimeout: () => new Promise(() => {}) });
    expect((screen.getByRole('radio', { name: '20분 (기본)' }) as HTMLInputElement).checked).toBe(true);
  });
});
