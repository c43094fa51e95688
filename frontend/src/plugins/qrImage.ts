// QR codes drawn on this machine (nothing is sent to a QR service): as an image address for <img>,
// or onto a canvas.
import QRCode from 'qrcode';

export interface QrLook {
  width: number;
  margin?: number;
  dark?: string;
  light?: string;
}

function options({ width, margin = 2, dark = '#000000', light = '#ffffff' }: QrLook) {
  return { width, margin, color: { dark, light }, errorCorrectionLevel: 'M' as const };
}

// An SVG data URL, so it needs no canvas and prints sharp at any size.
export async function qrDataUrl(text: string, look: QrLook): Promise<string> {
  const svg = await QRCode.toString(text, { ...options(look), type: 'svg' });
  return `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg)}`;
}

export async function drawQr(canvas: HTMLCanvasElement, text: string, look: QrLook): Promise<void> {
  await QRCode.toCanvas(canvas, text, options(look));
}
