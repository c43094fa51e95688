import { useEffect } from 'react';

// A printed page without margins, only while a view that prints is on the screen: the rule is
// global, and other pages print with the default margins.
export function usePrintPageMargin(on: boolean) {
  useEffect(() => {
    if (!on) return undefined;
    const style = document.createElement('style');
    style.dataset.velmoraPrint = '';
    style.textContent = '@page { margin: 0; }';
    document.head.appendChild(style);
    return () => style.remove();
  }, [on]);
}
