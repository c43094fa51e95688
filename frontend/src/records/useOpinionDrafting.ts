// The drafting state of the opinion page: confirmation, progress, the elapsed seconds, the cancel
// mark of the running run and the messages at its end.
import { useEffect, useRef, useState } from 'react';
import { toast } from 'sonner';
import { draftClass, type CancelMark } from './opinionBatch';
import { draftFailureMessage, type BlockStudent } from './opinionDraft';

export const kDraftConfirm = [
  '모든 학생에 대해 새로운 초안이 일괄 생성됩니다.',
  '(기존에 작성된 내용들은 자동으로 히스토리에 보관됩니다)',
  '계속 진행하시겠습니까?',
].join('\n');

export interface DraftProgress {
  position: number;
  total: number;
  name: string;
}

export interface OpinionDrafting {
  drafting: boolean;
  progress: DraftProgress | null;
  elapsed: number;
  start(): Promise<void>;
  cancel(): void;
}

export function useOpinionDrafting(
  students: readonly BlockStudent[],
  currentText: (studentId: string) => string,
  onSaved: (studentId: string, content: string) => void,
  typing: (studentId: string) => boolean,
): OpinionDrafting {
  const [drafting, setDrafting] = useState(false);
  const [progress, setProgress] = useState<DraftProgress | null>(null);
  const [elapsed, setElapsed] = useState(0);
  const running = useRef<CancelMark | null>(null);
  const timer = useRef<ReturnType<typeof setInterval> | null>(null);
  const latest = useRef({ currentText, onSaved, typing });
  latest.current = { currentText, onSaved, typing };

  const stopCounter = () => {
    if (timer.current) clearInterval(timer.current);
    timer.current = null;
  };

  // Only the run that is still the page's own may change what the page shows.
  const finish = (mark: CancelMark) => {
    if (running.current !== mark) return;
    running.current = null;
    stopCounter();
    setDrafting(false);
    setProgress(null);
  };

  useEffect(
    () => () => {
      if (running.current) Object.assign(running.current, { cancelled: true, left: true });
      stopCounter();
    },
    [],
  );

  const start = async () => {
    if (students.length === 0) {
      toast.error('등록된 학생이 없습니다.');
      return;
    }
    if (!window.confirm(kDraftConfirm)) return;
    const mark: CancelMark = { cancelled: false };
    running.current = mark;
    const began = Date.now();
    stopCounter();
    setElapsed(0);
    timer.current = setInterval(() => setElapsed(Math.floor((Date.now() - began) / 1000)), 1000);
    setProgress(null);
    setDrafting(true);
    const outcome = await draftClass({
      students: [...students],
      mark,
      currentText: (id) => latest.current.currentText(id),
      typing: (id) => latest.current.typing(id),
      onProgress: (position, total, name) => {
        if (running.current === mark) setProgress({ position, total, name });
      },
      onSaved: (id, content) => latest.current.onSaved(id, content),
    });
    if (outcome.kind === 'done') toast.success('학생들 행동특성 자동 완성이 종료되었습니다!');
    if (outcome.kind === 'failed') toast.error(draftFailureMessage(outcome.error));
    finish(mark);
  };

  const cancel = () => {
    const mark = running.current;
    if (!mark) return;
    mark.cancelled = true;
    finish(mark);
    toast.info('자동 생성이 취소되었습니다.');
  };

  return { drafting, progress, elapsed, start, cancel };
}
