// The back-end calls of the records pages, each result read and parsed here once.
import { App } from '../bridge';

// ---- subject learning: base sentences and remarks per class and subject ----

// A stored text that is not JSON rejects, as the bridge rejects a failing call.
function sentencesOf(text: unknown): string[] {
  if (typeof text !== 'string' || text === '' || text === '[]') return [''];
  const list = JSON.parse(text);
  return Array.isArray(list) && list.length > 0 ? list.map((t) => (typeof t === 'string' ? t : String(t ?? ''))) : [''];
}

function resultsOf(text: unknown): Record<string, unknown> {
  if (typeof text !== 'string' || text === '' || text === '{}') return {};
  const stored = JSON.parse(text);
  return stored && typeof stored === 'object' && !Array.isArray(stored) ? stored : {};
}

export async function getSubjectTemplate(grade: number, classNum: number, subject: string): Promise<string[]> {
  return sentencesOf(await App.GetSubjectTemplate(grade, classNum, subject));
}

export async function saveSubjectTemplate(grade: number, classNum: number, subject: string, sentences: readonly string[]) {
  await App.SaveSubjectTemplate(grade, classNum, subject, JSON.stringify(sentences));
}

export async function getSubjectResults(grade: number, classNum: number, subject: string): Promise<Record<string, unknown>> {
  return resultsOf(await App.GetSubjectResults(grade, classNum, subject));
}

export async function saveSubjectResults(grade: number, classNum: number, subject: string, results: Record<string, unknown>) {
  await App.SaveSubjectResults(grade, classNum, subject, JSON.stringify(results));
}

// One student's remark put into the stored results in one step, where the back end offers it;
// otherwise a read and a write back, which undoes a save landing between the two.
export async function mergeSubjectResult(grade: number, classNum: number, subject: string, studentId: string, text: string) {
  if (typeof App.MergeSubjectResult === 'function') {
    await App.MergeSubjectResult(grade, classNum, subject, studentId, text);
    return;
  }
  const stored = await getSubjectResults(grade, classNum, subject);
  await saveSubjectResults(grade, classNum, subject, { ...stored, [studentId]: text });
}

export const offersSubjectMerge = () => typeof App.MergeSubjectResult === 'function';

// ---- end of subject learning ----
