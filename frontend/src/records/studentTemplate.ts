// The registration template that ships inside the program, saved where the teacher chooses.
import { toast } from 'sonner';
import templateUrl from './assets/student_template.xlsx?url';
import { saveFileBytes } from './calls';

export const kTemplateName = 'student_template.xlsx';

// Standard Base64 of the bytes, in slices small enough for one call each.
function base64Of(bytes: Uint8Array): string {
  let binary = '';
  for (let at = 0; at < bytes.length; at += 0x8000) binary += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
  return btoa(binary);
}

interface SaveResult {
  success?: boolean;
  file_path?: string;
  error?: string;
}

// A cancelled save dialog shows nothing: the teacher chose not to save.
export async function downloadTemplate(url: string = templateUrl): Promise<void> {
  try {
    const response = await fetch(url);
    if (!response.ok) {
      toast.error('앱 내장 양식을 불러올 수 없습니다.');
      return;
    }
    const base64 = base64Of(new Uint8Array(await response.arrayBuffer()));
    const result: SaveResult | null = await saveFileBytes(kTemplateName, base64);
    if (result?.error) toast.error(result.error);
    else if (result?.success) toast.success('다운로드 완료');
  } catch (err) {
    console.error('[template] download failed:', err);
    toast.error('다운로드 오류가 발생했습니다.');
  }
}
