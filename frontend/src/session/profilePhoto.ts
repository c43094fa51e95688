// The profile photo: images only, at most 5 MiB, drawn with its longer side at most 400 pixels and
// kept as a WebP data address.
export const kMaxPhotoBytes = 5 * 1024 * 1024;
export const kMaxPhotoSide = 400;

export function photoWarning(file: { type: string; size: number }): string | null {
  if (!file.type.startsWith('image/')) return '이미지 파일만 업로드할 수 있습니다.';
  if (file.size > kMaxPhotoBytes) return '이미지 크기는 5MB 이하 여야 합니다.';
  return null;
}

export function scaledSize(width: number, height: number): { width: number; height: number } {
  const longer = Math.max(width, height);
  if (longer <= kMaxPhotoSide) return { width, height };
  const ratio = kMaxPhotoSide / longer;
  return { width: Math.round(width * ratio), height: Math.round(height * ratio) };
}

function decode(file: Blob): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const url = URL.createObjectURL(file);
    const image = new Image();
    image.onload = () => {
      URL.revokeObjectURL(url);
      resolve(image);
    };
    image.onerror = () => {
      URL.revokeObjectURL(url);
      reject(new Error('이미지를 읽을 수 없습니다.'));
    };
    image.src = url;
  });
}

export async function photoDataUrl(file: Blob): Promise<string> {
  const image = await decode(file);
  const size = scaledSize(image.naturalWidth, image.naturalHeight);
  const canvas = document.createElement('canvas');
  canvas.width = size.width;
  canvas.height = size.height;
  const context = canvas.getContext('2d');
  if (!context) throw new Error('이미지를 읽을 수 없습니다.');
  context.drawImage(image, 0, 0, size.width, size.height);
  return canvas.toDataURL('image/webp', 0.8);
}
