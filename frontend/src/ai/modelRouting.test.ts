import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { App } from '../bridge';
import { chooseLocalModel, noLocalModelMessage, pickLocalAIModel, routeAITask } from './modelRouting';
import { routeAITaskOrNotify } from './noLocalModelNotice';
import { toast } from '../testing/toastRecorder';

const api = vi.hoisted(() => ({ apiFetch: vi.fn() }));
vi.mock('../session/api', () => api);
vi.mock('sonner', async () => (await import('../testing/toastRecorder')).sonnerModule);

function serverReply(status: number, body: unknown) {
  return new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });
}

beforeEach(() => {
  for (const k of Object.keys(App)) delete (App as Record<string, unknown>)[k];
  api.apiFetch.mockReset();
  api.apiFetch.mockRejectedValue(new TypeError('Failed to fetch'));
});
afterEach(() => vi.clearAllMocks());

describe('chooseLocalModel', () => {
  it.each([
    [['mistral', 'qwen2.5:7b'], 'qwen2.5:7b'],
    [['Qwen2.5:1.5B', 'qwen2.5:7b'], 'Qwen2.5:1.5B'],
    [['mistral:70b', 'eeve-korean'], 'eeve-korean'],
    [['mistral:70b', 'llama3'], 'mistral:70b'],
    [['mistral:70b', 'nomic-embed-text'], 'mistral:70b'],
    [['qwen2.5:32b'], 'qwen2.5:32b'],
    [['qwen2.5:32b', 'qwen2.5:1.5b-instruct'], 'qwen2.5:1.5b-instruct'],
    [['nomic-embed-text'], undefined],
    [['EXAONE-3.5', 'nomic-embed-text'], undefined],
    [[], undefined],
  ])('%j gives %s', (names, expected) => {
    expect(chooseLocalModel(names)).toBe(expected);
  });
});

describe('routeAITask', () => {
  it('keeps personal-data tasks on an installed local model, whatever the options', async () => {
    App.GetLocalModels = vi.fn(async () => ['mistral', 'qwen2.5:7b']);
    for (const task of ['student_record', 'student_evaluation', 'counsel_opinion']) {
      expect(await routeAITask(task, { qualityBoost: true })).toEqual({
        model: 'qwen2.5:7b',
        tier: 'standard',
        taskType: task,
        isCloud: false,
        isLocalForced: true,
        source: 'installed',
      });
    }
    expect(api.apiFetch).not.toHaveBeenCalled();
  });

  it('sends other tasks to the cloud, boosted only for long document tasks', async () => {
    const cases: [string, boolean | undefined, string, string][] = [
      ['official_doc', undefined, 'gpt-4o-mini', 'standard'],
      ['official_doc', true, 'gpt-4o', 'premium'],
      ['report', true, 'gpt-4o', 'premium'],
      ['long_form', false, 'gpt-4o-mini', 'standard'],
      ['general', true, 'gpt-4o-mini', 'standard'],
      ['', true, 'gpt-4o-mini', 'standard'],
    ];
    for (const [task, boost, model, tier] of cases) {
      const route = await routeAITask(task, boost === undefined ? {} : { qualityBoost: boost });
      expect(route).toEqual({ model, tier, taskType: task, isCloud: true, isLocalForced: false });
    }
    expect(App.GetLocalModels).toBeUndefined();
  });

  it('uses the server list when nothing is installed, and finds nothing when both fail', async () => {
    App.GetLocalModels = vi.fn(async () => []);
    api.apiFetch.mockResolvedValueOnce(serverReply(200, { models: [{ name: '' }, { name: 'eeve-korean:10.8b' }, 'llama3'] }));
    expect(await pickLocalAIModel()).toEqual({ model: 'eeve-korean:10.8b', source: 'server' });
    expect(api.apiFetch).toHaveBeenCalledWith('/api/core/ai/status');

    App.GetLocalModels = vi.fn(async () => Promise.reject('boom'));
    api.apiFetch.mockResolvedValueOnce(serverReply(500, { models: ['qwen2.5:1.5b'] }));
    expect(await routeAITask('counsel_opinion')).toBeUndefined();

    delete App.GetLocalModels;
    api.apiFetch.mockRejectedValueOnce(new TypeError('Failed to fetch'));
    expect(await routeAITask('student_record')).toBeUndefined();
  });

  it('does not ask the server when the installed models hold only embeddings', async () => {
    App.GetLocalModels = vi.fn(async () => ['nomic-embed-text']);
    expect(await routeAITask('student_record')).toBeUndefined();
    expect(api.apiFetch).not.toHaveBeenCalled();
  });
});

describe('cloud names in a model list', () => {
  it.each([
    [[], ['gpt-4o-mini'], undefined],
    [['gpt-4o'], [], undefined],
    [['gpt-4o', 'gpt-4o-mini'], ['gpt-4o-mini'], undefined],
    [[], ['gpt-4o', 'qwen2.5:7b'], 'qwen2.5:7b'],
    [['gpt-4o-mini', 'llama3'], [], 'llama3'],
  ])('installed %j, server %j: a personal-data task runs on %s', async (installed, listed, expected) => {
    for (const task of ['student_record', 'student_evaluation', 'counsel_opinion']) {
      App.GetLocalModels = vi.fn(async () => installed);
      api.apiFetch.mockResolvedValueOnce(serverReply(200, { models: listed }));
      const route = await routeAITask(task);
      expect(route?.model).toBe(expected);
      if (route) expect(route.isCloud).toBe(false);
    }
  });
});

describe('routeAITaskOrNotify', () => {
  it('shows the notice only when no local model qualifies', async () => {
    App.GetLocalModels = vi.fn(async () => ['nomic-embed-text']);
    expect(await routeAITaskOrNotify('student_record')).toBeUndefined();
    expect(toast.error).toHaveBeenCalledWith(noLocalModelMessage);

    toast.error.mockClear();
    App.GetLocalModels = vi.fn(async () => ['qwen2.5:1.5b']);
    expect((await routeAITaskOrNotify('student_record'))?.model).toBe('qwen2.5:1.5b');
    expect(toast.error).not.toHaveBeenCalled();
  });
});
