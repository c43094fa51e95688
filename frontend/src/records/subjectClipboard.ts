// Puts a remark on the system clipboard; a refusal is shown and reported as false.
import { toast } from 'sonner';

export async function copyText(text: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch (err) {
    console.error('클립보드에 복사하지 못했습니다', err);
    toast.error('클립보드에 복사하지 못했습니다.');
    return false;
  }
}
