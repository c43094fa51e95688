// The frame's and its own pages' bound operations: mode, lock, version, settings, feedback, log.
import { bound, invoke } from '../bridge';
import { parseJsonText } from '../bridge/jsonText';
import type { ActivityEntry } from '../bridge/operations.gen';

export const applyUpdate = bound('ApplyUpdate');
export const backupAllLocalStudents = bound('BackupAllLocalStudents');
export const cancelAIGenerate = bound('CancelAIGenerate');
export const checkForUpdateWithDelay = bound('CheckForUpdateWithDelay');
export const clearAllLocalData = bound('ClearAllLocalData');
export const clearAppMode = bound('ClearAppMode');
export const clearPersonalProfile = bound('ClearPersonalProfile');
export const countLocalStudents = bound('CountLocalStudents');
export const deleteLocalStudentsBackup = bound('DeleteLocalStudentsBackup');
export const getAppMode = bound('GetAppMode');
export const getAppVersion = bound('GetAppVersion');
export const getLocalStudentBackupBatches = bound('GetLocalStudentBackupBatches');
export const getLockTimeout = bound('GetLockTimeout');
export const getResolvedEndpoints = bound('GetResolvedEndpoints');
export const getSchoolCode = bound('GetSchoolCode');
export const hasPersonalCredentials = bound('HasPersonalCredentials');
export const logout = bound('Logout');
export const openPrintHTML = bound('OpenPrintHTML');
export const personalLogout = bound('PersonalLogout');
export const prepareFeedbackData = bound('PrepareFeedbackData');
export const restoreLocalStudentsBackup = bound('RestoreLocalStudentsBackup');
export const saveRememberedPassword = bound('SaveRememberedPassword');
export const setAPIBase = bound('SetAPIBase');
export const setAppMode = bound('SetAppMode');
export const setLockTimeout = bound('SetLockTimeout');

// The log's entries, newest first; an empty answer, or one that is no list, gives none.
export async function getActivityLog(limit: number): Promise<ActivityEntry[]> {
  const text = await invoke('GetActivityLog', limit);
  const entries: unknown = text ? parseJsonText(text) : [];
  return Array.isArray(entries) ? (entries as ActivityEntry[]) : [];
}
