// The 600 x 300 pad a registered signature is drawn on; strokes in the pad's own pixels.
import { useEffect, useRef } from 'react';
import type { PointerEvent } from 'react';
import type { Stroke } from '../draftTypes';
import { traceStroke } from './strokeDrawing';

export const kPadWidth = 600;
export const kPadHeight = 300;

interface Props {
  strokes: Stroke[];
  onStroke(stroke: Stroke): void;
}

export function SignaturePad({ strokes, onStroke }: Props) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const open = useRef<Stroke | null>(null);

  const redraw = () => {
    const ctx = canvas.current?.getContext('2d');
    if (!ctx) return;
    ctx.clearRect(0, 0, kPadWidth, kPadHeight);
    for (const s of [...strokes, ...(open.current ? [open.current] : [])]) traceStroke(ctx, s, 1);
  };
  useEffect(redraw);

  const pointAt = (e: PointerEvent<HTMLCanvasElement>) => {
    const box = e.currentTarget.getBoundingClientRect();
    return { x: e.clientX - box.left, y: e.clientY - box.top };
  };
  const down = (e: PointerEvent<HTMLCanvasElement>) => {
    e.currentTarget.setPointerCapture?.(e.pointerId);
    open.current = { points: [pointAt(e)], size: 1, isEraser: false };
    redraw();
  };
  const move = (e: PointerEvent<HTMLCanvasElement>) => {
    if (!open.current) return;
    open.current.points.push(pointAt(e));
    redraw();
  };
  const up = () => {
    const done = open.current;
    open.current = null;
    if (done) onStroke(done);
  };

  return (
    <canvas
      ref={canvas}
      className="velmora-pad"
      width={kPadWidth}
      height={kPadHeight}
      aria-label="서명 입력 영역"
      onPointerDown={down}
      onPointerMove={move}
      onPointerUp={up}
      onPointerOut={up}
      onPointerCancel={up}
    />
  );
}
