import { useCallback, useRef, type KeyboardEvent } from 'react';

// The drop zone's file picker: a click, Enter or Space on the zone opens it while no file is chosen.
export function useFilePicker(hasFile: boolean) {
  const picker = useRef<HTMLInputElement>(null);
  const openPicker = useCallback(() => {
    if (!hasFile) picker.current?.click();
  }, [hasFile]);
  const onZoneKey = useCallback(
    (e: KeyboardEvent) => {
      if (!hasFile && (e.key === 'Enter' || e.key === ' ')) {
        e.preventDefault();
        openPicker();
      }
    },
    [hasFile, openPicker],
  );
  return { picker, openPicker, onZoneKey };
}
