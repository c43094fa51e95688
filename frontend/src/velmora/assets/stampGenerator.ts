// Stamp images drawn on a 120 x 120 transparent canvas: red ring or square, the name in bold.
export type StampStyle = 'circle-gothic' | 'square-gothic' | 'circle-gungsuh' | 'square-gungsuh';

export const kStampStyles: StampStyle[] = ['circle-gothic', 'square-gothic', 'circle-gungsuh', 'square-gungsuh'];
export const kStampStyleNames: Record<StampStyle, string> = {
  'circle-gothic': '원형 고딕체',
  'square-gothic': '사각 고딕체',
  'circle-gungsuh': '원형 궁서체',
  'square-gungsuh': '사각 궁서체',
};
export const kStampSize = 120;
const kRed = '#ef4444';

const fontFamily = (style: StampStyle) =>
  style.endsWith('gungsuh') ? '"Gungsuh", "궁서", "Batang", "바탕", serif' : '"Malgun Gothic", "Apple SD Gothic Neo", sans-serif';

// The part of the 2D context the generator uses, so a test can record the calls.
export type StampContext = Pick<
  CanvasRenderingContext2D,
  'clearRect' | 'beginPath' | 'arc' | 'rect' | 'stroke' | 'fillText' | 'strokeStyle' | 'fillStyle' | 'lineWidth' | 'font' | 'textAlign' | 'textBaseline'
>;

export function drawStamp(ctx: StampContext, name: string, style: StampStyle) {
  const chars = Array.from(name);
  ctx.clearRect(0, 0, kStampSize, kStampSize);
  ctx.strokeStyle = kRed;
  ctx.fillStyle = kRed;
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  const font = (px: number) => `bold ${px}px ${fontFamily(style)}`;

  if (style.startsWith('circle')) {
    ctx.lineWidth = 4;
    ctx.beginPath();
    ctx.arc(60, 60, 54, 0, Math.PI * 2);
    ctx.stroke();
    if (chars.length <= 2) {
      ctx.font = font(36);
      ctx.fillText(name, 60, 60);
      return;
    }
    ctx.font = font(32);
    const text = chars.length === 3 ? [...chars, '인'] : chars.slice(0, 4);
    ctx.fillText(text.slice(0, 2).join(''), 60, 40);
    ctx.fillText(text.slice(2, 4).join(''), 60, 80);
    return;
  }

  ctx.lineWidth = 6;
  ctx.beginPath();
  ctx.rect(6, 6, 108, 108);
  ctx.stroke();
  ctx.font = font(38);
  if (chars.length <= 2) {
    ctx.fillText(name, 60, 60);
    return;
  }
  const text = chars.length === 3 ? [...chars, '인'] : [...chars, '인', '인', '인', '인'].slice(0, 4);
  const spots: Array<[number, number]> = [
    [36, 38],
    [84, 38],
    [36, 84],
    [84, 84],
  ];
  text.forEach((c, i) => ctx.fillText(c, spots[i][0], spots[i][1]));
}

// The stamp as a PNG data URL; empty when no drawing surface is available.
export function generateStamp(name: string, style: StampStyle): string {
  const canvas = document.createElement('canvas');
  canvas.width = kStampSize;
  canvas.height = kStampSize;
  let ctx: CanvasRenderingContext2D | null = null;
  try {
    ctx = canvas.getContext('2d');
  } catch {
    ctx = null;
  }
  if (!ctx) return '';
  drawStamp(ctx, name, style);
  return canvas.toDataURL('image/png');
}
