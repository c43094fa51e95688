// The document pages' bound operations: HWP and Office conversions and what they need to run.
import { bound, invoke } from '../bridge';
import { parseJsonText } from '../bridge/jsonText';
import type { JsonText, QuenloFieldsAnswer, QuenloFillAnswer } from '../bridge/operations.gen';

export const checkHancom = bound('CheckHancom');
export const checkOfficeStatus = bound('CheckOfficeStatus');
export const convertExcelToPdf = bound('ConvertExcelToPdf');
export const convertHwp = bound('ConvertHwp');
export const convertHwpToPages = bound('ConvertHwpToPages');
export const convertPptToPdf = bound('ConvertPptToPdf');

// ---- HWP auto-fill: templates, their previews and filled copies ----

// What `LoadLocalHwpInfo` tells of a template.
export interface TemplateInfo {
  success: boolean;
  error?: string;
  pages: string[];
  extracted: string[];
  text: string;
}

// A preview's page images, or the reason there are none.
export type PreviewAnswer = { pages: string[] } | { error?: string };

const list = (v: unknown): string[] => (Array.isArray(v) ? v : []);
const text = (v: unknown): string => (typeof v === 'string' ? v : '');
const reason = (v: unknown): string | undefined => (typeof v === 'string' && v !== '' ? v : undefined);

export async function selectTemplateFile(): Promise<string> {
  return text(await invoke('SelectTemplateFile'));
}

export async function selectSaveFile(): Promise<string> {
  return text(await invoke('SelectSaveFile'));
}

export async function loadHwpInfo(path: string): Promise<TemplateInfo> {
  const info = await invoke('LoadLocalHwpInfo', path);
  return {
    success: info?.success === true,
    error: reason(info?.error),
    pages: list(info?.pages),
    extracted: list(info?.extracted),
    text: text(info?.text),
  };
}

// The quenlo filler's answer is its own output passed on, which need not be JSON.
export type FillerReading<T> = { value: T } | { error: string };

function readFiller<T>(text: JsonText<T>): FillerReading<T> {
  try {
    return { value: parseJsonText(text) };
  } catch (err) {
    return { error: err instanceof Error ? err.message : String(err) };
  }
}

// The filler's field list (read by readFieldList); nothing when its answer is not JSON.
export async function extractHwpFields(path: string): Promise<QuenloFieldsAnswer | undefined> {
  const read = readFiller(await invoke('ExtractHwpFields', path));
  return 'value' in read ? read.value : undefined;
}

export async function fileModTimeMs(path: string): Promise<number> {
  return Number(await invoke('GetFileModTimeMs', path));
}

export async function openFileNatively(path: string): Promise<void> {
  await invoke('OpenFileNatively', path);
}

function previewAnswer(answer: any): PreviewAnswer {
  return answer && !answer.error ? { pages: list(answer.pages) } : { error: reason(answer?.error) };
}

export async function previewHwpx(path: string, values: Record<string, string>): Promise<PreviewAnswer> {
  return previewAnswer(await invoke('PreviewHwpx', path, JSON.stringify(values)));
}

export async function previewHwp(path: string, values: Record<string, string>): Promise<PreviewAnswer> {
  return previewAnswer(await invoke('PreviewHwp', path, JSON.stringify(values)));
}

export async function fillHwpx(
  path: string,
  target: string,
  values: Record<string, string>,
): Promise<FillerReading<QuenloFillAnswer>> {
  return readFiller(await invoke('FillHwpxWithQuenlo', path, target, JSON.stringify(values)));
}

export async function fillHwpTemplateMulti(
  path: string,
  values: Record<string, string>,
  target: string,
): Promise<{ success: boolean; error?: string; unmatched?: string[] }> {
  const answer = await invoke('FillHwpTemplateMulti', path, values, target);
  const unmatched = Array.isArray(answer?.unmatched) ? answer.unmatched.map(String) : undefined;
  return { success: answer?.success === true, error: reason(answer?.error), unmatched };
}

export async function searchKnowledge(query: string, limit: number): Promise<unknown[]> {
  const results = await invoke('SearchKnowledge', query, limit);
  return Array.isArray(results) ? results : [];
}

export async function generateSync(model: string, prompt: string, tier: string, taskType: string): Promise<string> {
  return String((await invoke('GenerateAISyncTiered', model, prompt, tier, taskType)) ?? '');
}

// Starts a streamed answer; its text arrives as events.
export async function generateStream(model: string, system: string, message: string, tier: string, taskType: string) {
  await invoke('GenerateAIStreamTiered', model, system, message, tier, taskType);
}

// ---- end of HWP auto-fill ----
