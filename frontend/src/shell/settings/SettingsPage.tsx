// The page "설정": mode switch with the roster backups, the account, AI and announcement sections
// that other parts fill, and the idle lock's time-out.
import { useCallback, useEffect, useRef, useState } from 'react';
import { toast } from 'sonner';
import { kDefaultLockMinutes, lockMinutesFrom } from '../../ui/idleLock';
import type { AppMode, PersonalProfile, UserRecord } from '../../ui/user';
import {
  AISections,
  AnnouncementsSection,
  PersonalAccountSections,
  SchoolAccountSection,
  StudentWebLoginSection,
} from './HostedSections';
import { ModeSection } from './ModeSection';
import { switchToMode } from './modeSwitch';
import { SecuritySection } from './SecuritySection';
import {
  kDeleteQuestion,
  kRestored,
  kRestoreQuestion,
  orUnknown,
  type BackupBatch,
} from './settingsTexts';
import './settings.css';
import {
  backupAllLocalStudents,
  countLocalStudents,
  deleteLocalStudentsBackup,
  getLocalStudentBackupBatches,
  getLockTimeout,
  restoreLocalStudentsBackup,
  setLockTimeout,
} from '../calls';

export interface SettingsPageProps {
  user: UserRecord;
  isPersonal: boolean;
  navigateDirect(pageId: string): void;
  onBackToModeChoice(): void;
  onSwitchMode(mode: AppMode): Promise<void>;
  onPersonalProfileUpdated(profile: PersonalProfile): void;
}

const kLockSaved = (minutes: number) => `화면 잠금 시간이 ${minutes}분으로 변경되었습니다.`;
const kLockSaveFailed = '잠금 시간 저장에 실패했습니다.';

function asBatches(answer: unknown): BackupBatch[] {
  if (!Array.isArray(answer)) return [];
  return answer.filter((b) => b && typeof b === 'object' && typeof b.batch_id === 'string') as BackupBatch[];
}

export function SettingsPage(props: SettingsPageProps) {
  const current: AppMode = props.isPersonal ? 'personal' : 'school';
  const [batches, setBatches] = useState<BackupBatch[]>([]);
  const [handling, setHandling] = useState<ReadonlySet<string>>(new Set());
  const [switching, setSwitching] = useState<AppMode | null>(null);
  const [lockMinutes, setLockMinutes] = useState(kDefaultLockMinutes);
  const switchingRef = useRef(false);
  const live = useRef(true);

  const loadBackups = useCallback(async () => {
    try {
      const answer = await getLocalStudentBackupBatches();
      if (live.current) setBatches(asBatches(answer));
    } catch (err) {
      // the list stays as it was
      console.error('Failed to load student backups:', err);
    }
  }, []);

  useEffect(() => {
    live.current = true;
    void loadBackups();
    getLockTimeout()
      .then((answer) => {
        const n = lockMinutesFrom(answer);
        if (live.current && n !== null) setLockMinutes(n);
      })
      .catch((err) => console.error('Failed to fetch lock timeout:', err));
    return () => {
      live.current = false;
    };
  }, [loadBackups]);

  const chooseMode = async (target: AppMode) => {
    if (switchingRef.current || target === current) return;
    switchingRef.current = true;
    setSwitching(target);
    try {
      const asked = await switchToMode(target, {
        confirm: (message) => window.confirm(message),
        countLocalStudents,
        backupAllLocalStudents,
        success: (message) => toast.success(message),
        error: (message) => toast.error(message),
        switchMode: props.onSwitchMode,
      });
      if (asked) await loadBackups();
    } finally {
      switchingRef.current = false;
      if (live.current) setSwitching(null);
    }
  };

  const handle = async (batch: BackupBatch, work: () => Promise<void>) => {
    if (handling.has(batch.batch_id)) return;
    setHandling((s) => new Set(s).add(batch.batch_id));
    try {
      await work();
    } finally {
      setHandling((s) => {
        const next = new Set(s);
        next.delete(batch.batch_id);
        return next;
      });
    }
  };

  const restore = (batch: BackupBatch) => {
    if (!window.confirm(kRestoreQuestion(batch))) return;
    void handle(batch, async () => {
      try {
        const added = await restoreLocalStudentsBackup(batch.batch_id);
        toast.success(kRestored(added));
      } catch (err) {
        toast.error(`복원 실패: ${orUnknown(err)}`);
      }
    });
  };

  const remove = (batch: BackupBatch) => {
    if (!window.confirm(kDeleteQuestion(batch))) return;
    void handle(batch, async () => {
      try {
        await deleteLocalStudentsBackup(batch.batch_id);
        toast.success('백업을 삭제했습니다.');
        await loadBackups();
      } catch (err) {
        toast.error(`삭제 실패: ${orUnknown(err)}`);
      }
    });
  };

  const chooseLock = async (minutes: number) => {
    const previous = lockMinutes;
    setLockMinutes(minutes);
    try {
      await setLockTimeout(minutes);
      toast.success(kLockSaved(minutes));
    } catch {
      toast.error(kLockSaveFailed);
      // Show what is stored, not the choice that did not take.
      let stored: number | null = null;
      try {
        stored = lockMinutesFrom(await getLockTimeout());
      } catch {
        stored = null;
      }
      if (live.current) setLockMinutes(stored ?? previous);
    }
  };

  return (
    <div className="settings-page">
      <ModeSection
        current={current}
        switching={switching}
        onChoose={(m) => void chooseMode(m)}
        batches={batches}
        handling={handling}
        onReloadBackups={() => void loadBackups()}
        onRestore={restore}
        onDelete={remove}
        onAdopted={() => void props.onSwitchMode('school')}
      />
      {props.isPersonal ? (
        <PersonalAccountSections onSaved={props.onPersonalProfileUpdated} />
      ) : (
        <>
          <SchoolAccountSection user={props.user} openProfile={() => props.navigateDirect('profile')} />
          <StudentWebLoginSection />
        </>
      )}
      <AISections />
      <AnnouncementsSection />
      <SecuritySection minutes={lockMinutes} onChoose={(m) => void chooseLock(m)} />
    </div>
  );
}
