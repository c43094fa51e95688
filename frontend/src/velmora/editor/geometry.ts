// Coordinate maths of the page box: pointer to stroke space, field drag and resize, zoom steps and
// the vector path of a stroke.
import { kPageHeight, kPageWidth, kStrokeScale, type Stroke, type StrokePoint } from './editorTypes';

export const kMinZoom = 0.5;
export const kMaxZoom = 2;
export const kZoomStep = 0.1;
export const kMaxFieldX = 90;
export const kMaxFieldY = 95;
export const kMinFieldSize = 30;

export interface BoxRect {
  left: number;
  top: number;
  width: number;
  height: number;
}

export function boxSize(pages: number) {
  const n = Math.max(1, pages);
  return { width: kPageWidth, height: kPageHeight * n };
}

export function strokeSpace(pages: number) {
  const box = boxSize(pages);
  return { width: box.width * kStrokeScale, height: box.height * kStrokeScale };
}

// The pointer over the on-screen (zoomed) box, in stroke space.
export function strokePoint(clientX: number, clientY: number, rect: Pick<BoxRect, 'left' | 'top'>, zoom: number): StrokePoint {
  return {
    x: ((clientX - rect.left) / zoom) * kStrokeScale,
    y: ((clientY - rect.top) / zoom) * kStrokeScale,
  };
}

function clamp(value: number, low: number, high: number): number {
  return Math.min(high, Math.max(low, value));
}

// A dragged field's corner in percent of the box; the move is in screen pixels, as is the box.
export function dragPosition(
  start: { left: number; top: number },
  move: { dx: number; dy: number },
  box: Pick<BoxRect, 'width' | 'height'>,
): { x: number; y: number } {
  return {
    x: clamp(((start.left + move.dx) / box.width) * 100, 0, kMaxFieldX),
    y: clamp(((start.top + move.dy) / box.height) * 100, 0, kMaxFieldY),
  };
}

export function resizedSize(
  start: { width: number; height: number },
  move: { dx: number; dy: number },
  zoom: number,
): { width: number; height: number } {
  return {
    width: Math.max(kMinFieldSize, start.width + move.dx / zoom),
    height: Math.max(kMinFieldSize, start.height + move.dy / zoom),
  };
}

export function steppedZoom(zoom: number, direction: 1 | -1): number {
  const next = Math.round((zoom + direction * kZoomStep) * 10) / 10;
  return clamp(next, kMinZoom, kMaxZoom);
}

export const kDefaultPenSize = 3;

export function editorLineWidth(size: number = kDefaultPenSize): number {
  return Math.max(2, (size === 1 ? 1 : size * 1.5) * 2);
}

function finite(p: StrokePoint | undefined): p is StrokePoint {
  return !!p && Number.isFinite(p.x) && Number.isFinite(p.y);
}

// One path per stroke: a line to the second point, then curves through the midpoints so the pen
// line stays smooth. Strokes of fewer than two points are kept but not drawn.
export function strokePath(stroke: Pick<Stroke, 'points'>): string | null {
  const points = Array.isArray(stroke.points) ? stroke.points.filter(finite) : [];
  if (points.length < 2) return null;
  const parts = [`M ${points[0].x} ${points[0].y}`, `L ${points[1].x} ${points[1].y}`];
  for (let i = 2; i < points.length; i += 1) {
    const previous = points[i - 1];
    const current = points[i];
    parts.push(`Q ${previous.x} ${previous.y} ${(previous.x + current.x) / 2} ${(previous.y + current.y) / 2}`);
  }
  return parts.join(' ');
}
