import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { argsOf, backend, resetBackend, type Fakes } from '../testing/recordingBackend';
import { clearToasts, toast } from '../testing/toastRecorder';
import { AIBenchmarkCard } from './AIBenchmarkCard';
import { LocalAICard } from './LocalAICard';
import { familyInstalled, modelSizeText } from './localAiTexts';

vi.mock('sonner', async () => (await import('../testing/toastRecorder')).sonnerModule);

const running = { installed: true, running: true, path: '/usr/bin/ollama' };
const stopped = { installed: true, running: false, path: '/usr/bin/ollama' };
const absent = { installed: false, running: false };
const model = (name: string, size = 986061892) => ({ name, size, modified_at: 't' });

beforeEach(() => {
  resetBackend();
  clearToasts();
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

async function showCard(ops: Fakes) {
  backend(ops);
  render(<LocalAICard />);
  await waitFor(() => expect(screen.queryAllByText('상태 확인 중...')).toHaveLength(0));
}
const button = (name: string | RegExp) => screen.getByRole('button', { name }) as HTMLButtonElement;

describe('size and family texts', () => {
  it.each([
    [0, ''],
    [undefined, ''],
    [900_000_000, '858 MB'],
    [4_700_000_000, '4.4 GB'],
    [1024 * 1024 * 1024, '1.0 GB'],
  ])('size %s reads %s', (size, text) => expect(modelSizeText(size)).toBe(text));

  it('any size of a family marks the family installed', () => {
    expect(familyInstalled('qwen2.5:14b', [model('Qwen2.5:7b')])).toBe(true);
    expect(familyInstalled('eeve-korean:10.8b', [model('qwen2.5:7b')])).toBe(false);
    expect(familyInstalled('qwen2.5:1.5b', [])).toBe(false);
  });
});

describe('LocalAICard', () => {
  it('lists the installed models and deletes one', async () => {
    let list = [model('qwen2.5:7b', 4_700_000_000), model('llama3', 900_000_000)];
    await showCard({
      CheckOllama: running,
      GetLocalModelsDetail: () => list,
      DeleteLocalModel: (name: unknown) => {
        list = list.filter((m) => m.name !== name);
        return true;
      },
    });
    screen.getByText('2개 설치됨');
    screen.getByText('4.4 GB');
    screen.getByText('858 MB');
    expect(screen.getAllByText('기본 모델')).toHaveLength(1);
    expect(screen.queryByText(/자동 설정/)).toBeNull();
    screen.getByText('로컬 AI 준비 완료');

    fireEvent.click(screen.getAllByTitle('모델 삭제')[1]);
    await waitFor(() => expect(toast.success).toHaveBeenCalledWith('llama3 모델이 삭제되었습니다.'));
    expect(argsOf('DeleteLocalModel')).toEqual([['llama3']]);
    await waitFor(() => screen.getByText('1개 설치됨'));

    // Every qwen2.5 size counts as installed; the others offer 설치.
    fireEvent.click(screen.getByRole('tab', { name: '추천 모델 (Korean LLM)' }));
    expect(screen.getAllByText('설치됨')).toHaveLength(3 + 1);  // three badges and the tile
    expect(screen.getAllByRole('button', { name: '설치' })).toHaveLength(1);
  });

  it('a failed delete and a failed status check', async () => {
    await showCard({ CheckOllama: running, GetLocalModelsDetail: [model('llama3')], DeleteLocalModel: false });
    fireEvent.click(screen.getByTitle('모델 삭제'));
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith('모델 삭제에 실패했습니다.'));
    cleanup();
    resetBackend();
    await showCard({ CheckOllama: new Error('boom') });
    expect(screen.getAllByText('미설치')).toHaveLength(2);  // the server and the model tiles
    screen.getByText('중지됨');
    button('Ollama 설치');
  });

  it('starts and stops the server; the tabs only while it runs', async () => {
    const models = [model('qwen2.5:1.5b')];
    await showCard({
      CheckOllama: stopped,
      GetLocalModelsDetail: () => models,
      StartOllama: running,
      StopOllama: { installed: true, running: false },
    });
    expect(screen.queryByRole('tablist')).toBeNull();
    fireEvent.click(button('Ollama 시작'));
    await waitFor(() => expect(toast.success).toHaveBeenCalledWith('Ollama가 시작되었습니다!'));
    expect(toast.info).toHaveBeenCalledWith('Ollama 시작 중...');
    await waitFor(() => screen.getByRole('tablist'));
    fireEvent.click(button('Ollama 중지'));
    await waitFor(() => expect(toast.success).toHaveBeenCalledWith('Ollama가 중지되었습니다.'));
    expect(screen.queryByRole('tablist')).toBeNull();
    expect(screen.getAllByText('미설치')).toHaveLength(1);  // the model tile, emptied by the stop
  });

  it('install already present counts as success; install errors show the reason', async () => {
    await showCard({ CheckOllama: absent, InstallOllama: { installed: true, running: false, error: '이미 설치되어 있습니다' } });
    fireEvent.click(button('Ollama 설치'));
    await waitFor(() => expect(toast.success).toHaveBeenCalledWith('Ollama가 설치되었습니다!'));
    cleanup();
    resetBackend();
    await showCard({ CheckOllama: absent, InstallOllama: { installed: false, error: '설치 실패: exec: "winget"\n' } });
    fireEvent.click(button('Ollama 설치'));
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith('설치 실패: exec: "winget"\n'));
  });

  it('automatic set-up starts a stopped server and installs the default model', async () => {
    let models: ReturnType<typeof model>[] = [];
    let up = false;
    await showCard({
      CheckOllama: () => (up ? running : stopped),
      StartOllama: () => {
        up = true;
        return running;
      },
      GetLocalModelsDetail: () => models,
      PullModel: (name: unknown) => {
        models = [model(String(name))];
        return { success: true, model: name };
      },
    });
    await act(async () => fireEvent.click(button(/자동 설정/)));
    await waitFor(() => expect(toast.success).toHaveBeenCalledWith('qwen2.5:1.5b 모델이 설치되었습니다!'));
    expect(argsOf('InstallOllama')).toEqual([]);
    expect(argsOf('PullModel')).toEqual([['qwen2.5:1.5b']]);
    expect(toast.info).toHaveBeenCalledWith('2단계: Ollama 시작 중...');
    await waitFor(() => screen.getByText('로컬 AI 준비 완료'));
  });

  it('automatic set-up skips the download when a qwen2.5 size is present', async () => {
    // Running with a model: the button is hidden, so start from stopped.
    await showCard({ CheckOllama: stopped, StartOllama: running, GetLocalModelsDetail: [model('qwen2.5:7b')] });
    await act(async () => fireEvent.click(button(/자동 설정/)));
    await waitFor(() => expect(toast.info).toHaveBeenCalledWith('Qwen2.5 1.5B 모델이 이미 설치되어 있습니다.'));
    expect(argsOf('PullModel')).toEqual([]);
  });

  it('a thrown call shows its own message and clears the flag', async () => {
    await showCard({ CheckOllama: stopped, StartOllama: new Error('bridge gone') });
    fireEvent.click(button('Ollama 시작'));
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith('Ollama 시작 중 오류가 발생했습니다.'));
    expect(button('Ollama 시작').disabled).toBe(false);
    await act(async () => fireEvent.click(button(/자동 설정/)));
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith('Ollama 시작 중 오류'));
  });

  it('automatic set-up stops at a failed start', async () => {
    await showCard({ CheckOllama: stopped, StartOllama: { installed: true, running: false }, PullModel: { success: true } });
    await act(async () => fireEvent.click(button(/자동 설정/)));
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith('Ollama 시작 실패'));
    expect(argsOf('PullModel')).toEqual([]);
  });
});

describe('AIBenchmarkCard', () => {
  const bench = {
    cpu_name: 'Intel Core i5', cpu_threads: 8, ram_total_gb: 15.64, ram_free_gb: 7.25, gpu_name: 'Intel UHD',
    gpu_memory_mb: 2048, disk_free_gb: 120.6, cpu_score: 70, ram_score: 50, gpu_score: 20, disk_score: 100,
    grade: 3, grade_label: '양호', grade_desc: '가벼운 모델을 돌릴 수 있습니다.', recomm_model: 'qwen2.5:1.5b',
  };

  it('shows the grade, the scores and the legend', async () => {
    backend({ GetAIBenchmark: bench });
    render(<AIBenchmarkCard />);
    await waitFor(() => screen.getByText('AI 적합도: 양호 (3등급)'));
    screen.getByText('추천 모델: qwen2.5:1.5b');
    screen.getByText('Intel Core i5 (8스레드)');
    screen.getByText('15.6 GB (여유 7.3 GB)');
    screen.getByText('Intel UHD (2.0 GB)');
    screen.getByText('여유 공간 121 GB');
    const bars = screen.getAllByRole('meter');
    expect(bars.map((b) => (b.firstChild as HTMLElement).style.background)).toEqual([
      'var(--color-success)', 'var(--color-amber)', 'var(--color-danger)', 'var(--color-success)',
    ]);
    expect(screen.getByText('B 양호').parentElement!.className).toBe('current');
  });

  it('says when the diagnosis is unavailable and keeps the last record on a failed retry', async () => {
    backend({ GetAIBenchmark: new Error('unknown') });
    render(<AIBenchmarkCard />);
    await waitFor(() => screen.getByText(/성능 진단을 사용할 수 없습니다./));
    cleanup();
    let n = 0;
    backend({ GetAIBenchmark: () => (++n === 1 ? bench : new Error('x')) });
    render(<AIBenchmarkCard />);
    await waitFor(() => screen.getByText('다시 측정'));
    fireEvent.click(button('다시 측정'));
    await waitFor(() => screen.getByText('AI 적합도: 양호 (3등급)'));
    expect(n).toBe(2);
  });
});
