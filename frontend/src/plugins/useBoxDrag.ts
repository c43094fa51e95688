// Dragging a box over a surface with the pointer captured: `place` gets the box's new corner in the
// surface's units (pixels divided by `scale`), the pointer minus the point where the box was grabbed.
import { useRef, type PointerEvent, type RefObject } from 'react';

interface Box {
  id: string;
  x: number;
  y: number;
}

export function useBoxDrag(surface: RefObject<HTMLElement | null>, scale: number, place: (id: string, x: number, y: number) => void) {
  const grab = useRef<{ id: string; dx: number; dy: number } | null>(null);
  const pointIn = (e: PointerEvent) => {
    const rect = surface.current!.getBoundingClientRect();
    return { x: (e.clientX - rect.left) / scale, y: (e.clientY - rect.top) / scale };
  };
  return {
    start(e: PointerEvent<HTMLElement>, box: Box) {
      const at = pointIn(e);
      grab.current = { id: box.id, dx: at.x - box.x, dy: at.y - box.y };
      e.currentTarget.setPointerCapture?.(e.pointerId);
    },
    move(e: PointerEvent<HTMLElement>, id: string) {
      if (grab.current?.id !== id) return;
      const at = pointIn(e);
      place(id, at.x - grab.current.dx, at.y - grab.current.dy);
    },
    end(e: PointerEvent<HTMLElement>) {
      grab.current = null;
      e.currentTarget.releasePointerCapture?.(e.pointerId);
    },
  };
}
