// A stored stroke list drawn into a box of the given size (the canvas holds twice the pixels).
import { useEffect, useRef } from 'react';
import { drawStrokeList, fitStrokes, strokesOfText } from './strokeDrawing';

interface Props {
  data: string;
  width: number;
  height: number;
  overlay?: boolean;
  className?: string;
}

export function StrokePreview({ data, width, height, overlay = false, className }: Props) {
  const canvas = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    const ctx = canvas.current?.getContext('2d');
    if (!ctx) return;
    ctx.clearRect(0, 0, width * 2, height * 2);
    const strokes = strokesOfText(data);
    if (!strokes) return;
    drawStrokeList(ctx, strokes, fitStrokes(strokes, width, height, overlay));
  }, [data, width, height, overlay]);
  return (
    <canvas
      ref={canvas}
      className={className}
      width={width * 2}
      height={height * 2}
      style={{ width: '100%', height: '100%', pointerEvents: 'none' }}
      aria-hidden="true"
    />
  );
}
