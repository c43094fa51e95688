// One drafting run over the class: per student, archive the current text, gather the records,
// ask the local model and save the cleaned answer. The first failure ends the run.
import { routeAITaskOrNotify } from '../ai/noLocalModelNotice';
import { loadEvaluations, type EvalRecord } from './evaluations';
import { asNotes } from './neisCopy';
import {
  cleanOpinionAnswer,
  currentText,
  kOpinionTaskType,
  opinionPrompt,
  studentBlock,
  type BlockStudent,
} from './opinionDraft';
import { generateAISyncTiered, getCounselingRecords, getOpinionRecords, saveOpinionHistory, saveOpinionRecord } from './calls';

// Each run has its own mark, so a cancelled run never resumes, even while a newer run goes on.
// A cancel still saves the answer in flight; once the page is left nothing of the run is saved.
export interface CancelMark {
  cancelled: boolean;
  left?: boolean;
}

export interface DraftRun {
  students: readonly BlockStudent[];
  mark: CancelMark;
  // Read when the run reaches the student, so an edit made meanwhile is what gets archived.
  currentText(studentId: string): string;
  // The teacher is in the student's box or has typed in it: that text is newer than the draft.
  typing(studentId: string): boolean;
  onProgress(position: number, total: number, name: string): void;
  onSaved(studentId: string, content: string): void;
}

export type DraftOutcome = { kind: 'no-model' } | { kind: 'done' } | { kind: 'cancelled' } | { kind: 'failed'; error: unknown };

async function evaluationsOrNone(): Promise<EvalRecord[]> {
  try {
    return await loadEvaluations();
  } catch {
    return [];
  }
}

async function notesOrNone(studentId: string) {
  try {
    return asNotes(await getCounselingRecords(studentId));
  } catch {
    return [];
  }
}

// The student's text as the store holds it now; a failed read gives nothing to compare with, so
// an answer is then saved only over an empty text.
async function storedText(studentId: string): Promise<string | undefined> {
  try {
    const records = await getOpinionRecords();
    return currentText(Array.isArray(records) ? records : [], studentId);
  } catch {
    return undefined;
  }
}

export async function draftClass(run: DraftRun): Promise<DraftOutcome> {
  const route = await routeAITaskOrNotify(kOpinionTaskType);
  if (!route) return { kind: 'no-model' };
  const evaluations = await evaluationsOrNone();
  const total = run.students.length;
  try {
    for (let i = 0; i < total; i++) {
      if (run.mark.cancelled) return { kind: 'cancelled' };
      const student = run.students[i];
      const before = run.currentText(student.id).trim();
      if (before !== '') await saveOpinionHistory(student.id, before);
      run.onProgress(i + 1, total, student.name);
      const notes = await notesOrNone(student.id);
      const prompt = opinionPrompt(studentBlock(student, notes, evaluations));
      const answer = await generateAISyncTiered(route.model, prompt, 'standard', kOpinionTaskType);
      const text = cleanOpinionAnswer(answer);
      if (run.mark.left) return { kind: 'cancelled' };
      if (text === '' || run.typing(student.id)) continue;
      // A text the teacher saved while the model was writing is newer than the draft: it stays.
      if (((await storedText(student.id)) ?? '').trim() !== before || run.mark.left || run.typing(student.id)) continue;
      await saveOpinionRecord(student.id, text);
      run.onSaved(student.id, text);
    }
  } catch (error) {
    return { kind: 'failed', error };
  }
  return run.mark.cancelled ? { kind: 'cancelled' } : { kind: 'done' };
}
