// What the converter pages share: the file's Base64 for the bound operations, sizes as shown,
// results as object URLs and downloads under a given name.
export { downloadUrl } from './downloadText';

// The largest file a conversion takes: the program receives it whole, as Base64, in one call.
export const kMaxConvertBytes = 512 * 1024 * 1024;

// The Korean notice for a file above that, or null when the file fits.
export function tooLargeToConvert(file: Blob): string | null {
  if (file.size <= kMaxConvertBytes) return null;
  return `파일이 너무 큽니다. 변환할 수 있는 파일은 512MB까지입니다. (선택한 파일: ${formatSize(file.size)})`;
}

export function readDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result ?? ''));
    reader.onerror = () => reject(reader.error ?? new Error('파일을 읽을 수 없습니다.'));
    reader.readAsDataURL(file);
  });
}

// The Base64 part of the file's data URL (the text after its first ",").
export async function readFileBase64(file: Blob): Promise<string> {
  const url = await readDataUrl(file);
  return url.slice(url.indexOf(',') + 1);
}

export function base64Bytes(base64: string): Uint8Array<ArrayBuffer> {
  const binary = atob(base64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

export function formatSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

export function base64ObjectUrl(base64: string, type: string): string {
  return URL.createObjectURL(new Blob([base64Bytes(base64)], { type }));
}

// "a.b.hwp" → "a.b_1.png", "a.b_2.png", ...
export function pageImageName(fileName: string, pageNumber: number): string {
  const dot = fileName.lastIndexOf('.');
  const stem = dot > 0 ? fileName.slice(0, dot) : fileName;
  return `${stem}_${pageNumber}.png`;
}

export function hasExtension(name: string, extensions: readonly string[]): boolean {
  const lower = name.toLowerCase();
  return extensions.some((ext) => lower.endsWith(ext));
}

export function errorText(err: unknown): string {
  if (typeof err === 'string') return err;
  if (err instanceof Error) return err.message;
  return String(err);
}
