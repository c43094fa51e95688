// Which model an AI task of a page runs on. Tasks that carry students' personal data stay on a
// local model, so their prompts never leave the machine; every other task goes to a cloud model.
import { apiFetch } from '../session/api';
import { getLocalModels } from './calls';

export const piiTaskTypes: readonly string[] = ['student_record', 'student_evaluation', 'counsel_opinion'];
export const boostTaskTypes: readonly string[] = ['official_doc', 'report', 'long_form'];
export const CLOUD_MODEL_STANDARD = 'gpt-4o-mini';
export const CLOUD_MODEL_BOOSTED = 'gpt-4o';
export const localModelPreference: readonly string[] = ['qwen2.5:1.5b', 'qwen2.5:7b', 'mistral', 'eeve-korean'];

export const noLocalModelMessage =
  '로컬 AI 모델이 설치되어 있지 않습니다. 설정 > AI 모델 관리에서 모델을 먼저 받아주세요. (예: ollama pull qwen2.5:1.5b)';

export type AITier = 'standard' | 'premium';
// Where the list of local models came from: the models installed on this machine, or the list the
// school server (the sync server in personal mode) reports.
export type LocalModelSource = 'installed' | 'server';

export interface AIRoute {
  model: string;
  tier: AITier;
  taskType: string;
  isCloud: boolean;
  isLocalForced: boolean;
  source?: LocalModelSource;
}

export interface RouteOptions {
  qualityBoost?: boolean;
}

export interface LocalModelPick {
  model: string;
  source: LocalModelSource;
}

const kAvoidedSizes = ['70b', '32b'];
const kNotForWriting = ['embed', 'exaone'];

function containsAnyOf(name: string, parts: readonly string[]): boolean {
  return parts.some((p) => name.includes(p));
}

// The back end sends these names to the cloud proxy, so a list that reports them (a server's
// status, a misnamed install) must never make them the local pick of a personal-data task.
const kCloudModelNames: readonly string[] = [CLOUD_MODEL_STANDARD, CLOUD_MODEL_BOOSTED];

// The preference list decides, not the installed order; a preference whose first match is a very
// large model is passed over. Failing all preferences, any model that is not for embeddings.
export function chooseLocalModel(listed: readonly string[]): string | undefined {
  const names = listed.filter((n) => !kCloudModelNames.includes(n));
  if (names.length === 0) return undefined;
  const lower = names.map((n) => n.toLowerCase());
  for (const preferred of localModelPreference) {
    const index = lower.findIndex((n) => n.includes(preferred));
    if (index >= 0 && !containsAnyOf(lower[index], kAvoidedSizes)) return names[index];
  }
  const index = lower.findIndex((n) => !containsAnyOf(n, kNotForWriting));
  return index >= 0 ? names[index] : undefined;
}

async function installedModelNames(): Promise<string[]> {
  try {
    const names = await getLocalModels();
    return Array.isArray(names) ? names.filter((n): n is string => typeof n === 'string' && n !== '') : [];
  } catch {
    return [];
  }
}

async function serverModelNames(): Promise<string[]> {
  try {
    const response = await apiFetch('/api/core/ai/status');
    if (!response.ok) return [];
    const reply = await response.json();
    const models: unknown[] = Array.isArray(reply?.models) ? reply.models : [];
    return models
      .map((m) => (typeof m === 'string' ? m : typeof (m as { name?: unknown })?.name === 'string' ? (m as { name: string }).name : ''))
      .filter((n) => n !== '');
  } catch {
    return [];
  }
}

// A local model to run on: from the installed models, else from the server's list. Never fails.
export async function pickLocalAIModel(): Promise<LocalModelPick | undefined> {
  const installed = await installedModelNames();
  if (installed.length > 0) {
    const model = chooseLocalModel(installed);
    return model ? { model, source: 'installed' } : undefined;
  }
  const listed = await serverModelNames();
  const model = chooseLocalModel(listed);
  return model ? { model, source: 'server' } : undefined;
}

// The model and quality level for a task; nothing when a task that must stay local finds no
// local model (the caller then shows noLocalModelMessage and sends nothing).
export async function routeAITask(taskType: string, options: RouteOptions = {}): Promise<AIRoute | undefined> {
  if (piiTaskTypes.includes(taskType)) {
    const pick = await pickLocalAIModel();
    if (!pick) return undefined;
    return { model: pick.model, tier: 'standard', taskType, isCloud: false, isLocalForced: true, source: pick.source };
  }
  const boosted = options.qualityBoost === true && boostTaskTypes.includes(taskType);
  return {
    model: boosted ? CLOUD_MODEL_BOOSTED : CLOUD_MODEL_STANDARD,
    tier: boosted ? 'premium' : 'standard',
    taskType,
    isCloud: true,
    isLocalForced: false,
  };
}
