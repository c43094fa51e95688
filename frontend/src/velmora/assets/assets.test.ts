import { describe, expect, it } from 'vitest';
import type { Stroke } from '../draftTypes';
import { assetText, readStoredAssets, withAdded, withMain, withoutEntry } from './assetTexts';
import { drawStamp, type StampContext, type StampStyle } from './stampGenerator';
import { fitStrokes, placePoint, strokeLineWidth, strokesOfText } from './strokeDrawing';

const sig = (x: number): Stroke[] => [{ points: [{ x, y: 1 }], size: 1, isEraser: false }];
const png = (n: number) => `data:image/png;base64,${n}`;

describe('stored asset texts', () => {
  it.each([
    ['', undefined, { signatures: [], stamps: [] }],
    ['[]', undefined, { signatures: [], stamps: [] }],
    [JSON.stringify([png(1), png(2)]), undefined, { signatures: [], stamps: [png(1), png(2)] }],
    [png(1), undefined, { signatures: [], stamps: [png(1)] }],
    [JSON.stringify([sig(1), sig(2)]), undefined, { signatures: [sig(1), sig(2)], stamps: [] }],
    [JSON.stringify(sig(7)), undefined, { signatures: [sig(7)], stamps: [] }],
    ['[broken', undefined, { signatures: [], stamps: [] }],
    [png(1), 'signature', { signatures: [], stamps: [] }],
    [JSON.stringify([sig(1)]), 'stamp', { signatures: [], stamps: [] }],
  ] as const)('%s (%s)', (text, only, read) => expect(readStoredAssets(text, only)).toEqual(read));

  it('keeps three signatures and two stamps, newest last', () => {
    const three = [sig(1), sig(2), sig(3)];
    expect(withAdded(three, sig(4), 3)).toEqual([sig(2), sig(3), sig(4)]);
    expect(withAdded([png(1), png(2)], png(3), 2)).toEqual([png(2), png(3)]);
    expect(withMain([png(1), png(2)], 1)).toEqual([png(2), png(1)]);
    expect(assetText(withoutEntry([png(1)], 0))).toBe('');
    expect(assetText([png(1)])).toBe(JSON.stringify([png(1)]));
  });
});

function recordStamp(name: string, style: StampStyle) {
  const calls: Array<[string, ...unknown[]]> = [];
  const ctx = {
    clearRect: () => {},
    beginPath: () => {},
    arc: (...a: unknown[]) => calls.push(['arc', ...a]),
    rect: (...a: unknown[]) => calls.push(['rect', ...a]),
    stroke: () => {},
    fillText: function (this: { font: string }, ...a: unknown[]) {
      calls.push(['text', ...a, this.font.split(' ')[1]]);
    },
    font: '',
    lineWidth: 0,
  } as unknown as StampContext & { lineWidth: number };
  drawStamp(ctx, name, style);
  return { calls, lineWidth: ctx.lineWidth, font: (ctx as { font: string }).font };
}

describe('stamp layouts', () => {
  it.each([
    ['김', 'circle-gothic', 4, [['arc', 60, 60, 54, 0, Math.PI * 2], ['text', '김', 60, 60, '36px']]],
    ['홍길동', 'circle-gothic', 4, [['arc', 60, 60, 54, 0, Math.PI * 2], ['text', '홍길', 60, 40, '32px'], ['text', '동인', 60, 80, '32px']]],
    ['남궁민수', 'circle-gungsuh', 4, [['arc', 60, 60, 54, 0, Math.PI * 2], ['text', '남궁', 60, 40, '32px'], ['text', '민수', 60, 80, '32px']]],
    ['이순', 'square-gothic', 6, [['rect', 6, 6, 108, 108], ['text', '이순', 60, 60, '38px']]],
    [
      '홍길동',
      'square-gungsuh',
      6,
      [['rect', 6, 6, 108, 108], ['text', '홍', 36, 38, '38px'], ['text', '길', 84, 38, '38px'], ['text', '동', 36, 84, '38px'], ['text', '인', 84, 84, '38px']],
    ],
  ] as const)('%s in %s', (name, style, width, calls) => {
    const got = recordStamp(name, style);
    expect(got.calls).toEqual(calls);
    expect(got.lineWidth).toBe(width);
  });

  it('uses the brush fonts for the gungsuh styles', () => {
    expect(recordStamp('김', 'square-gungsuh').font).toMatch(/^bold 36px|^bold 38px/);
    expect(recordStamp('김', 'square-gungsuh').font).toContain('"Gungsuh", "궁서", "Batang", "바탕", serif');
    expect(recordStamp('김', 'circle-gothic').font).toContain('"Malgun Gothic", "Apple SD Gothic Neo", sans-serif');
  });
});

describe('stroke preview fit', () => {
  it('centres a signature drawn in a pad corner and fills 90 % of the tighter side', () => {
    const strokes: Stroke[] = [{ points: [{ x: 500, y: 230 }, { x: 560, y: 290 }, { x: 580, y: 270 }], size: 1 }];
    const fit = fitStrokes(strokes, 140, 75, false);
    const a = placePoint(fit, { x: 500, y: 230 });
    const b = placePoint(fit, { x: 580, y: 290 });
    // Box 80 x 60 into a 280 x 150 canvas: height is tighter (150 / 60 < 280 / 80).
    expect(fit.scale).toBeCloseTo((150 / 60) * 0.9);
    expect((a.x + b.x) / 2).toBeCloseTo(140);
    expect((a.y + b.y) / 2).toBeCloseTo(75);
    expect(b.y - a.y).toBeCloseTo(150 * 0.9);
    // Lines keep their drawn thickness on the canvas, whatever the box.
    const wide = fitStrokes(strokes, 300, 150, false);
    expect(strokeLineWidth(strokes[0], fit) * fit.scale).toBeCloseTo(6);
    expect(strokeLineWidth(strokes[0], wide) * wide.scale).toBeCloseTo(6);
  });

  it.each([
    ['an overlay draws in its own space', [{ points: [{ x: 5, y: 5 }] }], true, 1],
    ['no numeric point', [{ points: [{ x: 'a', y: 1 }] }], false, 2],
  ])('%s', (_, strokes, overlay, scale) => {
    const fit = fitStrokes(strokes as Stroke[], 100, 50, overlay);
    expect(fit.scale).toBe(scale);
    expect(fit.fitted).toBe(false);
  });

  it('reads the first signature of a list and ignores unreadable text', () => {
    expect(strokesOfText(JSON.stringify([sig(1), sig(2)]))).toEqual(sig(1));
    expect(strokesOfText(JSON.stringify(sig(3)))).toEqual(sig(3));
    expect(strokesOfText('nope')).toBeNull();
  });
});
