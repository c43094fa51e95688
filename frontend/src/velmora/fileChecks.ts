// Which files the upload panel takes: at most 10 MB, known by their type or their extension.
export const kMaxImportBytes = 10 * 1024 * 1024;
export const kImportAccept = '.hwp,.hwpx,.xlsx,.xls,.pdf';

const kTypes = [
  'application/pdf',
  'application/vnd.openxmlformats-officedocument.wordprocessingml.document',
  'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet',
  'application/vnd.ms-excel',
  'application/haansofthwp',
];
const kExtensions = ['.pdf', '.hwp', '.hwpx', '.xlsx', '.xls', '.doc', '.docx'];

export const kTooLarge = '문서 용량은 10MB 이하만 가능합니다.';
export const kUnsupported = '지원하지 않는 파일 형식입니다. (PDF, HWP, HWPX, XLSX, DOCX 가능)';

export function lowerExtension(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? '' : name.slice(dot).toLowerCase();
}

// The toast for a file the panel refuses, or null for an accepted one.
export function importRefusal(file: { name: string; size: number; type: string }): string | null {
  if (file.size > kMaxImportBytes) return kTooLarge;
  if (kTypes.includes(file.type) || kExtensions.includes(lowerExtension(file.name))) return null;
  return kUnsupported;
}

// "12.3 KB"
export const sizeInKb = (bytes: number) => `${(bytes / 1024).toFixed(1)} KB`;
