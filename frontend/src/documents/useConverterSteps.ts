import { useRef, useState } from 'react';
import { toast } from 'sonner';
import { useFocusNext } from '../ui/focusReturn';

// Where a converter page puts the focus as the task moves on: a chosen file to its convert button,
// a finished conversion to its download, a failed one to its error, which stays on the page.
export function useConverterSteps<Download extends HTMLElement>() {
  const [failure, setFailure] = useState('');
  const focusNext = useFocusNext();
  const convertButton = useRef<HTMLButtonElement>(null);
  const download = useRef<Download>(null);
  const failureBox = useRef<HTMLParagraphElement>(null);
  return {
    failure,
    convertButton,
    download,
    failureBox,
    reset: () => setFailure(''),
    chosen: () => {
      setFailure('');
      focusNext(convertButton);
    },
    done: () => focusNext(download),
    fail: (message: string) => {
      toast.error(message);
      setFailure(message);
      focusNext(failureBox);
    },
  };
}
