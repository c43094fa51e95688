// Switching between personal and school use from the settings page, with the roster kept safe
// in a backup before the school server's lists may replace it.
import type { AppMode } from '../../ui/user';
import { kBackedUp, kBackupFailed, kToPersonal, kToSchool, kToSchoolWithStudents } from './settingsTexts';

export interface ModeSwitchDeps {
  confirm(message: string): boolean;
  countLocalStudents(): Promise<unknown>;
  backupAllLocalStudents(reason: string): Promise<{ count?: unknown } | null>;
  success(message: string): void;
  error(message: string): void;
  // The root's switch to a mode.
  switchMode(mode: AppMode): Promise<void>;
}

export const kModeSwitchReason = 'mode_switch_to_school';

// Runs the questions and the backup; returns whether the root was asked to switch.
export async function switchToMode(target: AppMode, deps: ModeSwitchDeps): Promise<boolean> {
  if (target === 'school') {
    let count = 0;
    try {
      const n = await deps.countLocalStudents();
      count = typeof n === 'number' && Number.isFinite(n) ? n : 0;
    } catch {
      count = 0;
    }
    if (count > 0) {
      if (!deps.confirm(kToSchoolWithStudents(count))) return false;
      try {
        const result = await deps.backupAllLocalStudents(kModeSwitchReason);
        const saved = typeof result?.count === 'number' ? result.count : 0;
        if (saved > 0) deps.success(kBackedUp(saved));
      } catch (err) {
        deps.error(kBackupFailed(err));
        return false;
      }
    } else if (!deps.confirm(kToSchool)) {
      return false;
    }
  } else if (!deps.confirm(kToPersonal)) {
    return false;
  }
  await deps.switchMode(target);
  return true;
}
