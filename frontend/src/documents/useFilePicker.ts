import { useCallback, useRef, type KeyboardEvent } from 'react';

// The drop zone's file picker: a click, Enter or Space on the zone opens it, a chosen file or not.
export function useFilePicker() {
  const picker = useRef<HTMLInputElement>(null);
  const openPicker = useCallback(() => picker.current?.click(), []);
  const onZoneKey = useCallback(
    (e: KeyboardEvent) => {
      if (e.key === 'Enter' || e.key === ' ') {
        e.preventDefault();
        openPicker();
      }
    },
    [openPicker],
  );
  return { picker, openPicker, onZoneKey };
}
