// Writing the remarks of the subject-learning page: the whole class one student at a time, or one
// student again. Each run has its own cancel mark; a cancelled run never goes on.
import { useEffect, useRef, useState } from 'react';
import { toast } from 'sonner';
import type { RosterStudent } from './neisCopy';
import { hasRemark, type RemarkRow, type RemarkRows } from './subjectLists';
import { chooseRemarkModel, generateOnModel, generateSubjectRemark, viewpointOf } from './subjectRemark';
import type { Place } from './subjectRemarksState';

// What one generation works from, taken when it starts.
export interface GenerationInput {
  at: Place;
  students: readonly RosterStudent[];
  base: readonly string[];
  standards: readonly string[];
}

// `answer` marks a generated remark: it lands only while its row is still being written, so a
// late answer never replaces what the teacher typed meanwhile.
export type RowUpdate = (at: Place, studentId: string, patch: Partial<RemarkRow>, answer?: boolean) => void;

interface Run {
  cancelled: boolean;
}

interface Progress {
  position: number;
  total: number;
  name: string;
  viewpoint: string;
}

const failureText = (err: unknown) => (err instanceof Error ? err.message : String(err));

export function useRemarkGeneration(updateRow: RowUpdate, currentRows: () => RemarkRows) {
  const [running, setRunning] = useState(false);
  const [progress, setProgress] = useState<Progress | null>(null);
  const [elapsed, setElapsed] = useState(0);
  const runRef = useRef<Run | null>(null);
  const ticker = useRef<ReturnType<typeof setInterval> | null>(null);
  // Once the page is left nothing of its runs lands: the rows a late answer would join are gone,
  // and the page opened again has its own.
  const left = useRef(false);

  const stopTicker = () => {
    if (ticker.current) clearInterval(ticker.current);
    ticker.current = null;
  };
  useEffect(() => {
    left.current = false;
    return () => {
      left.current = true;
      if (runRef.current) runRef.current.cancelled = true;
      stopTicker();
    };
  }, []);

  const finishRun = (run: Run) => {
    if (runRef.current !== run) return;
    runRef.current = null;
    stopTicker();
    setRunning(false);
    setProgress(null);
  };

  // After the teacher confirmed: every student in roster order, each seeing the remarks written
  // before it in this run.
  const runBatch = async ({ at, students, base, standards }: GenerationInput) => {
    const run: Run = { cancelled: false };
    runRef.current = run;
    setRunning(true);
    setProgress(null);
    setElapsed(0);
    const started = Date.now();
    stopTicker();
    ticker.current = setInterval(() => setElapsed(Math.floor((Date.now() - started) / 1000)), 1000);

    let model: string;
    try {
      model = await chooseRemarkModel();
    } catch (err) {
      toast.error(failureText(err));
      finishRun(run);
      return;
    }
    const written: string[] = [];
    for (let i = 0; i < students.length && !run.cancelled; i++) {
      const s = students[i];
      updateRow(at, s.id, { status: 'generating' });
      setProgress({ position: i + 1, total: students.length, name: s.name, viewpoint: viewpointOf(i) });
      try {
        const remark = await generateSubjectRemark(model, at.subject, standards, base, i, [...written], generateOnModel,
          (status) => {
            if (!left.current) updateRow(at, s.id, { status });
          });
        written.push(remark);
        if (left.current) return;
        updateRow(at, s.id, { text: remark, status: 'done', kept: remark }, true);
      } catch (err) {
        if (left.current) return;
        updateRow(at, s.id, { status: 'error', text: `[생성 오류: ${failureText(err)}]` }, true);
      }
    }
    if (run.cancelled) return;
    toast.success(`${students.length}명 교과학습발달상황 생성 완료!`);
    finishRun(run);
  };

  const cancelBatch = () => {
    const run = runRef.current;
    if (!run) return;
    run.cancelled = true;
    finishRun(run);
    toast.info('생성 취소됨');
  };

  // One student again, seeing the remarks of every other row.
  const regenerate = async ({ at, students, base, standards }: GenerationInput, position: number) => {
    const s = students[position];
    if (!s) return;
    updateRow(at, s.id, { status: 'generating' });
    let model: string;
    try {
      model = await chooseRemarkModel();
    } catch (err) {
      updateRow(at, s.id, { status: 'error', text: '' });
      toast.error(failureText(err));
      return;
    }
    const earlier = students
      .filter((_, j) => j !== position)
      .map((other) => currentRows()[other.id])
      .filter(hasRemark)
      .map((row) => row.text);
    try {
      const remark = await generateSubjectRemark(model, at.subject, standards, base, position, earlier, generateOnModel,
        (status) => {
          if (!left.current) updateRow(at, s.id, { status });
        });
      if (left.current) return;
      updateRow(at, s.id, { text: remark, status: 'done', kept: remark }, true);
      toast.success(`${s.name} 학생 문장 생성 완료`);
    } catch (err) {
      if (left.current) return;
      updateRow(at, s.id, { status: 'error', text: '' }, true);
      toast.error(`${s.name}: ${failureText(err)}`);
    }
  };

  const progressText = progress
    ? `${progress.position}/${progress.total}명 — ${progress.name} [${progress.viewpoint}] (${elapsed}초 경과)`
    : `잠시 기다려주세요... (${elapsed}초)`;

  return { running, progressText, runBatch, cancelBatch, regenerate };
}
