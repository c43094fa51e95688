import { useRef, type ReactNode } from 'react';
import { useScrollStop } from './useScrollStop';

// A wide table scrolls sideways inside its own box, so a narrow or zoomed window scrolls the table
// and never the page; with only text in it, the box takes a tab stop named `label` to be scrolled
// by keyboard.
export function TableScroll({ label, children }: { label: string; children: ReactNode }) {
  const box = useRef<HTMLDivElement>(null);
  useScrollStop(box, label, 'x');
  return (
    <div ref={box} className="ui-table-scroll">
      {children}
    </div>
  );
}
