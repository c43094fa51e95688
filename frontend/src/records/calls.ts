// The record pages' bound operations: roster, notes, attendance, opinions, evaluations, todos.
import { bound, invoke } from '../bridge';
import { parseJsonText } from '../bridge/jsonText';
import type { DerezorClass, JsonText, PersonalProfile } from '../bridge/operations.gen';

// The teacher's classes, answered as JSON text. An unreadable text rejects with the parser's error.
export async function getDerezorClasses(): Promise<DerezorClass[]> {
  const answer = await invoke('GetDerezorClasses');
  if (!answer) return [];
  const list = parseJsonText(answer);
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

// ---- subject learning: base sentences and remarks per class and subject ----

// A stored text that is not JSON rejects, as the bridge rejects a failing call.
function sentencesOf(text: JsonText<string[]>): string[] {
  if (typeof text !== 'string' || text === '' || text === '[]') return [''];
  const list: unknown[] = parseJsonText(text);
  return Array.isArray(list) && list.length > 0 ? list.map((t) => (typeof t === 'string' ? t : String(t ?? ''))) : [''];
}

function resultsOf(text: JsonText<Record<string, string>>): Record<string, unknown> {
  if (typeof text !== 'string' || text === '' || text === '{}') return {};
  const stored = parseJsonText(text);
  return stored && typeof stored === 'object' && !Array.isArray(stored) ? stored : {};
}

export async function getSubjectTemplate(grade: number, classNum: number, subject: string): Promise<string[]> {
  return sentencesOf(await invoke('GetSubjectTemplate', grade, classNum, subject));
}

export async function saveSubjectTemplate(grade: number, classNum: number, subject: string, sentences: readonly string[]) {
  await invoke('SaveSubjectTemplate', grade, classNum, subject, JSON.stringify(sentences));
}

export async function getSubjectResults(grade: number, classNum: number, subject: string): Promise<Record<string, unknown>> {
  return resultsOf(await invoke('GetSubjectResults', grade, classNum, subject));
}

export async function saveSubjectResults(grade: number, classNum: number, subject: string, results: Record<string, unknown>) {
  await invoke('SaveSubjectResults', grade, classNum, subject, JSON.stringify(results));
}

// One student's remark put into the stored results in one step, so a save landing meanwhile stays.
export async function mergeSubjectResult(grade: number, classNum: number, subject: string, studentId: string, text: string) {
  await invoke('MergeSubjectResult', grade, classNum, subject, studentId, text);
}

// ---- end of subject learning ----
