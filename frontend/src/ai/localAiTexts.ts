// What the local-AI settings cards show: the recommended models, sizes, grades and score colours.

import type { AIBenchmark, LocalModelInfo, OllamaStatus, PullModelResult } from '../bridge/operations.gen';

export type { AIBenchmark, LocalModelInfo, OllamaStatus, PullModelResult };

export const kDefaultModel = 'qwen2.5:1.5b';

export const kRecommendedModels = [
  { name: 'qwen2.5:1.5b', description: 'Qwen2.5 (1.5B) — 가볍고 빠른 기본 로컬 AI 권장', size: '~1 GB' },
  {
    name: 'qwen2.5:7b',
    description: 'Qwen2.5 (7B) — 한국어 이해도와 추론 속도의 최적 밸런스 (Korean-optimized)',
    size: '~5 GB',
  },
  {
    name: 'eeve-korean:10.8b',
    description: 'EEVE-Korean-Instruct-10.8B — 자연스럽고 풍부한 한국어 표현 특화 (Korean-optimized)',
    size: '~7 GB',
  },
  { name: 'qwen2.5:14b', description: 'Qwen2.5 (14B) — 고정밀 한국어 분석 및 종합 업무 처리 (성능 우선)', size: '~9 GB' },
] as const;

const kGiB = 1024 * 1024 * 1024;

export function modelSizeText(size: number | undefined): string {
  if (!size) return '';
  if (size < kGiB) return `${(size / (1024 * 1024)).toFixed(0)} MB`;
  return `${(size / kGiB).toFixed(1)} GB`;
}

// Any installed size of a family marks every recommended size of that family as installed.
export function familyInstalled(recommended: string, installed: readonly LocalModelInfo[]): boolean {
  const family = recommended.split(':')[0].toLowerCase();
  return installed.some((m) => (m.name ?? '').toLowerCase().includes(family));
}

export const kGrades = [
  { grade: 1, letter: 'S', color: 'var(--color-success)', name: 'S 최상', fits: '12B+ 모델' },
  { grade: 2, letter: 'A', color: 'var(--color-accent)', name: 'A 우수', fits: '4B~8B 모델' },
  { grade: 3, letter: 'B', color: 'var(--color-indigo)', name: 'B 양호', fits: '4B 이하' },
  { grade: 4, letter: 'C', color: 'var(--color-amber)', name: 'C 보통', fits: '3B 이하' },
  { grade: 5, letter: 'D', color: 'var(--color-orange)', name: 'D 부족', fits: '1B 이하' },
  { grade: 6, letter: 'F', color: 'var(--color-danger)', name: 'F 부적합', fits: '실행 불가' },
] as const;

export function gradeOf(grade: number) {
  return kGrades.find((g) => g.grade === grade) ?? kGrades[kGrades.length - 1];
}

export function scoreColor(score: number): string {
  if (score >= 70) return 'var(--color-success)';
  if (score >= 40) return 'var(--color-amber)';
  return 'var(--color-danger)';
}

export function scoreRows(b: AIBenchmark) {
  const gpuMemory = b.gpu_memory_mb > 0 ? ` (${(b.gpu_memory_mb / 1024).toFixed(1)} GB)` : '';
  return [
    { label: 'CPU', score: b.cpu_score, detail: `${b.cpu_name} (${b.cpu_threads}스레드)` },
    { label: 'RAM', score: b.ram_score, detail: `${b.ram_total_gb.toFixed(1)} GB (여유 ${b.ram_free_gb.toFixed(1)} GB)` },
    { label: 'GPU', score: b.gpu_score, detail: `${b.gpu_name}${gpuMemory}` },
    { label: '디스크', score: b.disk_score, detail: `여유 공간 ${b.disk_free_gb.toFixed(0)} GB` },
  ];
}
