// The page's side of the workbook import: the hidden file input, the running flag and the result.
import { useRef, useState, type ChangeEvent } from 'react';
import { toast } from 'sonner';
import { importNotice, importWorkbook, type ClassFallback, type ImportResult } from './studentImport';

export interface RosterImportOptions extends ClassFallback {
  reload(grade: number, classNum: number): Promise<void> | void;
  autofill(grade: number, classNum: number): Promise<void>;
}

export function useRosterImport(options: RosterImportOptions) {
  const input = useRef<HTMLInputElement>(null);
  const [running, setRunning] = useState(false);
  const [result, setResult] = useState<ImportResult | null>(null);

  const onFileChosen = async (e: ChangeEvent<HTMLInputElement>) => {
    const field = e.currentTarget;
    const file = field.files?.[0];
    if (!file) return;
    setRunning(true);
    try {
      const outcome = await importWorkbook(() => file.arrayBuffer(), {
        ...options,
        confirm: (question) => window.confirm(question),
      });
      if (outcome.kind === 'declined') return;
      setResult(outcome.result);
      if (outcome.kind === 'done') toast.success(importNotice(outcome));
    } finally {
      setRunning(false);
      // The same file can be chosen again.
      field.value = '';
    }
  };

  return { input, running, result, onFileChosen, choose: () => input.current?.click() };
}
