import { describe, expect, it } from 'vitest';
import { dragPosition, editorLineWidth, resizedSize, steppedZoom, strokePath, strokePoint } from './geometry';

describe('page box coordinates', () => {
  it.each([
    // zoom, pointer relative to the box's on-screen corner, expected stroke-space point
    [1, [400, 565.5], [800, 1131]],
    [2, [800, 1131], [800, 1131]],
    [0.5, [200, 282.75], [800, 1131]],
    [2, [0, 0], [0, 0]],
  ])('at zoom %s a pointer at %j is %j in stroke space', (zoom, [px, py], [sx, sy]) => {
    const rect = { left: 120, top: 64 };
    const point = strokePoint(rect.left + px, rect.top + py, rect, zoom);
    expect(point.x).toBeCloseTo(sx, 6);
    expect(point.y).toBeCloseTo(sy, 6);
  });

  it.each([
    // start corner px, move px, on-screen box, expected percent
    [{ left: 80, top: 113.1 }, { dx: 40, dy: 0 }, { width: 800, height: 1131 }, { x: 15, y: 10 }],
    [{ left: 80, top: 113.1 }, { dx: 5000, dy: 5000 }, { width: 800, height: 1131 }, { x: 90, y: 95 }],
    [{ left: 80, top: 113.1 }, { dx: -500, dy: -500 }, { width: 800, height: 1131 }, { x: 0, y: 0 }],
    // the box on screen at zoom 2: the same move is half as far in percent
    [{ left: 160, top: 226.2 }, { dx: 80, dy: 0 }, { width: 1600, height: 2262 }, { x: 15, y: 10 }],
  ])('a drag from %j by %j over %j ends at %j', (start, move, box, expected) => {
    const at = dragPosition(start, move, box);
    expect(at.x).toBeCloseTo(expected.x, 6);
    expect(at.y).toBeCloseTo(expected.y, 6);
  });

  it.each([
    [{ width: 200, height: 50 }, { dx: 20, dy: 10 }, 1, { width: 220, height: 60 }],
    [{ width: 200, height: 50 }, { dx: 20, dy: 10 }, 2, { width: 210, height: 55 }],
    [{ width: 200, height: 50 }, { dx: -400, dy: -400 }, 1, { width: 30, height: 30 }],
  ])('resizing %j by %j at zoom %s gives %j', (start, move, zoom, expected) => {
    expect(resizedSize(start, move, zoom)).toEqual(expected);
  });

  it.each([
    [1, 1, 1.1],
    [1.95, 1, 2],
    [2, 1, 2],
    [0.5, -1, 0.5],
    [0.7, -1, 0.6],
  ])('zoom %s stepped %s is %s', (zoom, direction, expected) => {
    expect(steppedZoom(zoom, direction as 1 | -1)).toBe(expected);
  });

  it.each([
    [1, 2],
    [2, 6],
    [3, 9],
    [50, 150],
  ])('a pen of size %s draws %s wide in stroke space', (size, width) => {
    expect(editorLineWidth(size)).toBe(width);
  });

  it('draws a stroke as a line then curves through midpoints, and one point not at all', () => {
    expect(strokePath({ points: [{ x: 5, y: 5 }] })).toBeNull();
    expect(strokePath({ points: [] })).toBeNull();
    expect(strokePath({ points: [{ x: 0, y: 0 }, { x: 10, y: 0 }] })).toBe('M 0 0 L 10 0');
    expect(strokePath({ points: [{ x: 0, y: 0 }, { x: 10, y: 0 }, { x: 10, y: 20 }, { x: 30, y: 20 }] })).toBe(
      'M 0 0 L 10 0 Q 10 0 10 10 Q 10 20 20 20',
    );
  });
});
