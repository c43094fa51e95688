// Stroke lists drawn into a box: a signature fitted to 90 % of the box and centred, or an
// overlay drawn in its own space. The canvas is twice the box for sharp lines.
import type { Stroke, StrokePoint } from '../draftTypes';

export interface StrokeFit {
  scale: number;
  // Where the points' box middle goes and what it is; both zero when nothing is centred.
  centreX: number;
  centreY: number;
  midX: number;
  midY: number;
  fitted: boolean;
}

const isPoint = (p: StrokePoint | undefined): p is StrokePoint =>
  !!p && typeof p.x === 'number' && typeof p.y === 'number' && !Number.isNaN(p.x) && !Number.isNaN(p.y);

// The strokes of a stored text: the first signature of a list, or the list itself; null when
// the text does not parse.
export function strokesOfText(text: string): Stroke[] | null {
  try {
    const parsed = JSON.parse(text);
    if (!Array.isArray(parsed)) return null;
    return Array.isArray(parsed[0]) ? parsed[0] : parsed;
  } catch {
    return null;
  }
}

export function fitStrokes(strokes: Stroke[], width: number, height: number, overlay: boolean): StrokeFit {
  const plain = { scale: overlay ? 1 : 2, centreX: 0, centreY: 0, midX: 0, midY: 0, fitted: false };
  if (overlay) return plain;
  const points = strokes.flatMap((s) => (Array.isArray(s?.points) ? s.points.filter(isPoint) : []));
  if (points.length === 0) return plain;
  const xs = points.map((p) => p.x);
  const ys = points.map((p) => p.y);
  const [minX, maxX, minY, maxY] = [Math.min(...xs), Math.max(...xs), Math.min(...ys), Math.max(...ys)];
  const bw = Math.max(1, maxX - minX);
  const bh = Math.max(1, maxY - minY);
  const scale = Math.min((2 * width) / bw, (2 * height) / bh) * 0.9;
  return { scale, centreX: width, centreY: height, midX: (minX + maxX) / 2, midY: (minY + maxY) / 2, fitted: true };
}

// Where a stroke-space point lands on the canvas.
export const placePoint = (fit: StrokeFit, p: StrokePoint): StrokePoint =>
  fit.fitted
    ? { x: fit.centreX + (p.x - fit.midX) * fit.scale, y: fit.centreY + (p.y - fit.midY) * fit.scale }
    : { x: p.x * fit.scale, y: p.y * fit.scale };

// The pen width in stroke space; a fitted drawing keeps its lines' thickness whatever the scale.
export function strokeLineWidth(stroke: Stroke, fit: StrokeFit): number {
  let size = stroke.size;
  if (fit.fitted && typeof size === 'number') size = (Math.max(size, 1) / fit.scale) * 2;
  if (typeof size !== 'number' || Number.isNaN(size)) return 1;
  return Math.max(1, (size === 1 ? 0.5 : size * 1.5) * 2);
}

export type StrokeContext = Pick<
  CanvasRenderingContext2D,
  | 'save'
  | 'restore'
  | 'beginPath'
  | 'moveTo'
  | 'lineTo'
  | 'quadraticCurveTo'
  | 'arc'
  | 'fill'
  | 'stroke'
  | 'translate'
  | 'scale'
  | 'lineWidth'
  | 'lineCap'
  | 'lineJoin'
  | 'strokeStyle'
  | 'fillStyle'
  | 'globalCompositeOperation'
>;

// Draws one stroke in the context's current space; `width` is the line width to use.
export function traceStroke(ctx: StrokeContext, stroke: Stroke, width: number) {
  const pts = Array.isArray(stroke?.points) ? stroke.points : [];
  if (pts.length === 0) return;
  ctx.save();
  ctx.globalCompositeOperation = stroke.isEraser ? 'destination-out' : 'source-over';
  ctx.lineWidth = width;
  ctx.lineCap = 'round';
  ctx.lineJoin = 'round';
  ctx.strokeStyle = '#000';
  ctx.fillStyle = '#000';
  ctx.beginPath();
  if (pts.length === 1) {
    if (isPoint(pts[0])) {
      ctx.arc(pts[0].x, pts[0].y, width / 2, 0, Math.PI * 2);
      ctx.fill();
    }
    ctx.restore();
    return;
  }
  if (isPoint(pts[0])) ctx.moveTo(pts[0].x, pts[0].y);
  for (let i = 1; i < pts.length - 1; i++) {
    const p = pts[i];
    const next = pts[i + 1];
    if (!isPoint(p) || !isPoint(next)) continue;
    ctx.quadraticCurveTo(p.x, p.y, (p.x + next.x) / 2, (p.y + next.y) / 2);
  }
  const last = pts[pts.length - 1];
  if (isPoint(last)) ctx.lineTo(last.x, last.y);
  ctx.stroke();
  ctx.restore();
}

export function drawStrokeList(ctx: StrokeContext, strokes: Stroke[], fit: StrokeFit) {
  ctx.save();
  if (fit.fitted) {
    ctx.translate(fit.centreX, fit.centreY);
    ctx.scale(fit.scale, fit.scale);
    ctx.translate(-fit.midX, -fit.midY);
  } else {
    ctx.scale(fit.scale, fit.scale);
  }
  for (const stroke of strokes) traceStroke(ctx, stroke, strokeLineWidth(stroke, fit));
  ctx.restore();
}
