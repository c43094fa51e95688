// Texts and small rules of the settings page.

export interface BackupBatch {
  batch_id: string;
  reason?: string;
  backed_up_at?: string;
  student_count?: number;
  classes?: string;
}

const kReasonLabels: Record<string, string> = {
  mode_switch_to_school: '학교용 모드로 전환 시 백업',
  sync_overwrite: '학교 명단 동기화 시 자동 백업',
  manual: '수동 백업',
};

export function reasonLabel(reason: string | undefined): string {
  if (!reason) return '백업';
  return kReasonLabels[reason] ?? reason;
}

// The backup time as a Korean local date and time; a text that is no time is shown as it is.
export function backupTime(text: string | undefined): string {
  if (!text) return '';
  const t = new Date(text);
  return Number.isNaN(t.getTime()) ? text : t.toLocaleString('ko-KR');
}

export function failureText(err: unknown): string {
  if (typeof err === 'string') return err;
  if (err instanceof Error) return err.message;
  return '';
}

export function orUnknown(err: unknown): string {
  return failureText(err) || '알 수 없는 오류';
}

export const LOCK_CHOICES: readonly { minutes: number; label: string }[] = [
  { minutes: 5, label: '5분' },
  { minutes: 10, label: '10분' },
  { minutes: 20, label: '20분 (기본)' },
  { minutes: 30, label: '30분' },
  { minutes: 60, label: '60분' },
];

export const kToSchoolWithStudents = (count: number) =>
  `학교용 모드로 전환합니다.\n\n현재 PC에 학생 ${count}명이 등록되어 있습니다.\n학교 모드에서 학교 서버 명단으로 동기화할 때, 같은 학년/반의 학생은 학교 명단으로 교체됩니다.\n\n[확인] 현재 학생 명단을 백업 테이블로 옮긴 후 전환\n[취소] 전환하지 않음 (개인용 유지)`;
export const kToSchool = '학교용 모드로 전환합니다. 계속할까요?';
export const kToPersonal =
  '개인용 모드로 전환합니다. 학교 서버 데이터는 유지되며, 다시 학교용으로 돌아오면 그대로 보입니다. 계속할까요?';
export const kBackedUp = (count: number) => `학생 ${count}명을 백업 테이블에 보관했습니다.`;
export const kBackupFailed = (err: unknown) => `백업 실패: ${orUnknown(err)}\n안전을 위해 모드 전환을 중단합니다.`;

export const kRestoreQuestion = (b: BackupBatch) =>
  `${b.classes ?? ''} (${b.student_count ?? 0}명) 학생 백업을 로컬 학생 명단으로 복원합니다.\n이미 같은 ID로 존재하는 학생은 건너뜁니다. 계속할까요?`;
export const kRestored = (n: unknown) => `${typeof n === 'number' && n ? n : 0}명을 학생 명단으로 복원했습니다.`;
export const kDeleteQuestion = (b: BackupBatch) =>
  `${b.classes ?? ''} (${b.student_count ?? 0}명) 백업을 영구 삭제합니다. 되돌릴 수 없습니다. 계속할까요?`;
