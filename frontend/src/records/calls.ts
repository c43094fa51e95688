// The record pages' bound operations: roster, notes, attendance, opinions, evaluations, todos.
import { bound, invoke } from '../bridge';
import type { PersonalProfile } from '../bridge/operations.gen';
import type { DerezorClass } from './ClassChips';

// The teacher's classes; the back end answers JSON text (an older one the list itself). An
// unreadable text rejects with the parser's error.
export async function getDerezorClasses(): Promise<DerezorClass[]> {
  const answer: unknown = await invoke('GetDerezorClasses');
  if (typeof answer !== 'string') return Array.isArray(answer) ? answer : [];
  if (!answer) return [];
  const list: unknown = JSON.parse(answer);
  return Array.isArray(list) ? list : [];
}

export const clearLocalClass = bound('ClearLocalClass');
export const clearUserQueue = bound('ClearUserQueue');
export const deleteAttendanceRecord = bound('DeleteAttendanceRecord');
export const deleteCounselingRecord = bound('DeleteCounselingRecord');
export const deleteCurriculumEvaluation = bound('DeleteCurriculumEvaluation');
export const deleteDerezorClass = bound('DeleteDerezorClass');
export const deleteLocalStudentBatch = bound('DeleteLocalStudentBatch');
export const deleteOpinionHistory = bound('DeleteOpinionHistory');
export const deleteStudentPin = bound('DeleteStudentPin');
export const deleteTodoItems = bound('DeleteTodoItems');
export const generateAISyncTiered = bound('GenerateAISyncTiered');
export const getCounselingRecords = bound('GetCounselingRecords');
export const getCurriculumEvaluations = bound('GetCurriculumEvaluations');
export const getCurriculumStandards = bound('GetCurriculumStandards');
export const getOpinionHistories = bound('GetOpinionHistories');
export const getOpinionRecords = bound('GetOpinionRecords');
export const getPersonalProfile = bound('GetPersonalProfile');
export const getQueueLength = bound('GetQueueLength');
export const getSchoolCode = bound('GetSchoolCode');
export const getSchoolYearRecords = bound('GetSchoolYearRecords');
export const getTodos = bound('GetTodos');
export const insertDerezorClass = bound('InsertDerezorClass');
export const insertLocalStudent = bound('InsertLocalStudent');
export const mergeLocalStudentsConfig = bound('MergeLocalStudentsConfig');
export const pushPersonalSync = bound('PushPersonalSync');
export const replaceAttendanceEvent = bound('ReplaceAttendanceEvent');
export const resetStudentPin = bound('ResetStudentPin');
export const saveAttendanceDays = bound('SaveAttendanceDays');
export const saveAttendanceDocs = bound('SaveAttendanceDocs');
export const saveAttendanceRecord = bound('SaveAttendanceRecord');
export const saveAttendanceRemarks = bound('SaveAttendanceRemarks');
export const saveAttendanceType = bound('SaveAttendanceType');
export const saveCounselingRecord = bound('SaveCounselingRecord');
export const saveCurriculumEvaluation = bound('SaveCurriculumEvaluation');
export const saveFileBytes = bound('SaveFileBytes');
export const saveOpinionHistory = bound('SaveOpinionHistory');
export const saveOpinionRecord = bound('SaveOpinionRecord');
export const saveTodoItem = bound('SaveTodoItem');
export const selectAndUploadFiles = bound('SelectAndUploadFiles');
export const syncLocalStudentsConfig = bound('SyncLocalStudentsConfig');
export const toggleTodoItem = bound('ToggleTodoItem');
export const updateCounselingRecord = bound('UpdateCounselingRecord');
export const updateLocalStudent = bound('UpdateLocalStudent');
export const updateTodoChecklist = bound('UpdateTodoChecklist');

// The back end reads a key the profile leaves out as empty, so a partial profile is a whole one.
export const savePersonalProfile = (profile: Partial<PersonalProfile>) =>
  invoke('SavePersonalProfile', profile as PersonalProfile);
