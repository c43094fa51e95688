// One field of the auto-fill page written by a streamed AI answer: the stream's events go to the
// field being written, and a stream that ends before its first chunk gives the field its memo back.
import { useEffect, useRef, useState } from 'react';
import { toast } from 'sonner';
import { EventsOn } from '../bridge';

export interface StreamTarget {
  append(index: number, text: string): void;
  restore(index: number, memo: string): void;
}

export function useTemplateStream(listening: boolean, target: StreamTarget) {
  const [streaming, setStreaming] = useState<number | null>(null);
  const current = useRef<{ index: number; memo: string; wrote: boolean } | null>(null);
  const latest = useRef(target);
  latest.current = target;

  const finish = () => {
    const run = current.current;
    if (!run) return;
    if (!run.wrote) latest.current.restore(run.index, run.memo);
    current.current = null;
    setStreaming(null);
  };

  useEffect(() => {
    if (!listening) return;
    const offs = [
      EventsOn('ai:chunk', (text: unknown) => {
        const run = current.current;
        if (!run || typeof text !== 'string') return;
        run.wrote = run.wrote || text !== '';
        latest.current.append(run.index, text);
      }),
      EventsOn('ai:done', () => finish()),
      EventsOn('ai:error', (text: unknown) => {
        if (!current.current) return;
        toast.error(`AI 생성 오류: ${typeof text === 'string' ? text : String(text)}`);
        finish();
      }),
    ];
    return () => offs.forEach((off) => off());
  }, [listening]);

  return {
    streaming,
    begin(index: number, memo: string) {
      current.current = { index, memo, wrote: false };
      setStreaming(index);
    },
    fail(message: string) {
      if (!current.current) return;
      toast.error(`AI 생성 오류: ${message}`);
      finish();
    },
  };
}
