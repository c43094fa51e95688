import { useEffect, useState } from 'react';
import { editorLineWidth, strokePath, strokeSpace } from './geometry';
import type { Stroke } from './editorTypes';

export const kLiveStroke = 'live-stroke';
export const kStopLiveStroke = 'stop-live-stroke';

export function announceLiveStroke(stroke: Stroke) {
  window.dispatchEvent(new CustomEvent<Stroke>(kLiveStroke, { detail: stroke }));
}

export function announceStopLiveStroke() {
  window.dispatchEvent(new Event(kStopLiveStroke));
}

export interface StrokeLayerProps {
  strokes: readonly Stroke[];
  pages: number;
  className?: string;
}

// The strokes as vector paths in stroke space, stretched over the page box.
export function StrokeLayer({ strokes, pages, className }: StrokeLayerProps) {
  const space = strokeSpace(pages);
  return (
    <svg
      className={`vm-strokes ${className ?? ''}`}
      viewBox={`0 0 ${space.width} ${space.height}`}
      preserveAspectRatio="none"
      aria-hidden="true"
    >
      {strokes.map((stroke, i) => {
        const d = strokePath(stroke);
        if (!d) return null;
        return (
          <path
            key={i}
            d={d}
            fill="none"
            stroke={stroke.isEraser ? '#ffffff' : '#000000'}
            strokeWidth={editorLineWidth(stroke.size)}
            strokeLinecap="round"
            strokeLinejoin="round"
          />
        );
      })}
    </svg>
  );
}

// The stroke being drawn, heard from the drawing surface's window events so the committed
// layer is not redrawn at every pointer move.
export function LiveStrokeLayer({ pages }: { pages: number }) {
  const [live, setLive] = useState<Stroke | null>(null);
  useEffect(() => {
    const onLive = (e: Event) => setLive({ ...(e as CustomEvent<Stroke>).detail });
    const onStop = () => setLive(null);
    window.addEventListener(kLiveStroke, onLive);
    window.addEventListener(kStopLiveStroke, onStop);
    return () => {
      window.removeEventListener(kLiveStroke, onLive);
      window.removeEventListener(kStopLiveStroke, onStop);
    };
  }, []);
  return <StrokeLayer strokes={live ? [live] : []} pages={pages} className="vm-strokes-live" />;
}
