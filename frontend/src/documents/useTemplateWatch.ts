// The loaded template on disk: a change the teacher saves in the word processor is read again and
// handed on. The first check only learns the file's time; `restart` forgets it for a new load.
import { useCallback, useEffect, useRef } from 'react';
import { toast } from 'sonner';
import type { TemplateInfo } from './calls';
import { fileModTimeMs } from './calls';
import { templateDocumentFor } from './templateDocument';

const kWatchMs = 2000;

export function useTemplateWatch(path: string | null, onReload: (info: TemplateInfo) => void) {
  const knownTime = useRef(0);
  const latest = useRef(onReload);
  latest.current = onReload;

  useEffect(() => {
    if (!path) return;
    let checking = false;
    let live = true;
    const timer = setInterval(async () => {
      if (checking) return;
      checking = true;
      try {
        const time = await fileModTimeMs(path);
        if (!live) return;
        if (time > 0 && knownTime.current > 0 && time !== knownTime.current) {
          toast.info('문서 원본의 변경이 감지되었습니다. 폼을 최신화합니다.');
          knownTime.current = time;
          const info = await templateDocumentFor(path).load(path);
          if (live && info.success) latest.current(info);
        } else if (knownTime.current === 0) {
          knownTime.current = time;
        }
      } catch {
        // the next check tries again
      } finally {
        checking = false;
      }
    }, kWatchMs);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [path]);

  const restart = useCallback(() => {
    knownTime.current = 0;
  }, []);
  return { restart };
}
