// The back-end calls of the documents pages, each result read here once.
import { App } from '../bridge';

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
  return text(await App.SelectTemplateFile());
}

export async function selectSaveFile(): Promise<string> {
  return text(await App.SelectSaveFile());
}

export async function loadHwpInfo(path: string): Promise<TemplateInfo> {
  const info = await App.LoadLocalHwpInfo(path);
  return {
    success: info?.success === true,
    error: reason(info?.error),
    pages: list(info?.pages),
    extracted: list(info?.extracted),
    text: text(info?.text),
  };
}

// The filler's field list as it answers it (JSON text, read by readFieldList).
export async function extractHwpFields(path: string): Promise<unknown> {
  return App.ExtractHwpFields(path);
}

export async function fileModTimeMs(path: string): Promise<number> {
  return Number(await App.GetFileModTimeMs(path));
}

export async function openFileNatively(path: string): Promise<void> {
  await App.OpenFileNatively(path);
}

function previewAnswer(answer: any): PreviewAnswer {
  return answer && !answer.error ? { pages: list(answer.pages) } : { error: reason(answer?.error) };
}

export async function previewHwpx(path: string, values: Record<string, string>): Promise<PreviewAnswer> {
  return previewAnswer(await App.PreviewHwpx(path, JSON.stringify(values)));
}

export async function previewHwp(path: string, values: Record<string, string>): Promise<PreviewAnswer> {
  return previewAnswer(await App.PreviewHwp(path, JSON.stringify(values)));
}

// The quenlo filler's answer, JSON text.
export async function fillHwpx(path: string, target: string, values: Record<string, string>): Promise<unknown> {
  return App.FillHwpxWithQuenlo(path, target, JSON.stringify(values));
}

export async function fillHwpTemplateMulti(
  path: string,
  values: Record<string, string>,
  target: string,
): Promise<{ success: boolean; error?: string }> {
  const answer = await App.FillHwpTemplateMulti(path, values, target);
  return { success: answer?.success === true, error: reason(answer?.error) };
}

export async function searchKnowledge(query: string, limit: number): Promise<unknown[]> {
  const results = await App.SearchKnowledge(query, limit);
  return Array.isArray(results) ? results : [];
}

export async function generateSync(model: string, prompt: string, tier: string, taskType: string): Promise<string> {
  return String((await App.GenerateAISyncTiered(model, prompt, tier, taskType)) ?? '');
}

// Starts a streamed answer; its text arrives as events.
export async function generateStream(model: string, system: string, message: string, tier: string, taskType: string) {
  await App.GenerateAIStreamTiered(model, system, message, tier, taskType);
}

// ---- end of HWP auto-fill ----
