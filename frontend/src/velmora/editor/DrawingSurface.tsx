import { useRef, type PointerEvent } from 'react';
import { strokePoint } from './geometry';
import { announceLiveStroke, announceStopLiveStroke } from './StrokeLayer';
import { newStrokeId, type Stroke } from './editorTypes';

export interface DrawingSurfaceProps {
  active: boolean;
  zoom: number;
  penSize: number;
  isEraser: boolean;
  onStroke(stroke: Stroke): void;
}

// The transparent sheet over the page images that takes the pointer in drawing mode.
export function DrawingSurface({ active, zoom, penSize, isEraser, onStroke }: DrawingSurfaceProps) {
  const open = useRef<Stroke | null>(null);

  const pointAt = (e: PointerEvent<HTMLDivElement>) => strokePoint(e.clientX, e.clientY, e.currentTarget.getBoundingClientRect(), zoom);

  const startFullDrawing = (e: PointerEvent<HTMLDivElement>) => {
    if (!active) return;
    e.currentTarget.setPointerCapture?.(e.pointerId);
    open.current = { id: newStrokeId(), points: [pointAt(e)], size: penSize, isEraser };
    announceLiveStroke(open.current);
  };
  const drawFull = (e: PointerEvent<HTMLDivElement>) => {
    const stroke = open.current;
    if (!stroke) return;
    stroke.points.push(pointAt(e));
    announceLiveStroke(stroke);
  };
  const stopFullDrawing = () => {
    const stroke = open.current;
    if (!stroke) return;
    open.current = null;
    onStroke({ ...stroke, points: [...stroke.points] });
    announceStopLiveStroke();
  };

  return (
    <div
      className={`vm-drawing-surface${active ? ' vm-drawing-on' : ''}`}
      data-testid="velmora-drawing-surface"
      onPointerDown={startFullDrawing}
      onPointerMove={drawFull}
      onPointerUp={stopFullDrawing}
      onPointerOut={stopFullDrawing}
      onPointerCancel={stopFullDrawing}
    />
  );
}
