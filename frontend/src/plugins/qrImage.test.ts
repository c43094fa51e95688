import { describe, expect, it } from 'vitest';
import { qrDataUrl } from './qrImage';

describe('QR images', () => {
  it.each([
    [{ width: 800 }, '800', '#000000'],
    [{ width: 130, dark: '#1e293b' }, '130', '#1e293b'],
  ])('draws an SVG image with the look %j', async (look, width, dark) => {
    const url = await qrDataUrl('https://lumet.kestrowan.app?code=123456', look);
    const prefix = 'data:image/svg+xml;charset=utf-8,';
    expect(url.startsWith(prefix)).toBe(true);
    const svg = decodeURIComponent(url.slice(prefix.length));
    expect(svg).toContain(`width="${width}"`);
    expect(svg).toContain(`stroke="${dark}"`);
  });

  it('draws different images for different texts', async () => {
    const [a, b] = await Promise.all([qrDataUrl('code=111111', { width: 100 }), qrDataUrl('code=222222', { width: 100 })]);
    expect(a).not.toBe(b);
  });
});
