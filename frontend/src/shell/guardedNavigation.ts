// The rule every menu click goes through before a page opens.
import { PASSWORD_CHECK_PAGES, ROSTER_PAGES } from './menu';

export const kLeaveWhileGenerating =
  'AI 답변 생성이 진행 중입니다. 다른 메뉴로 이동하면 생성이 즉시 중단됩니다. 그래도 이동하시겠습니까?';
export const kEmptyRoster =
  '학생 관리에 학생이 1명도 등록되어 있지 않습니다. 학생 관리에 학생을 먼저 등록해 주세요.';

export interface NavigationDeps {
  isAIGenerating(): boolean;
  clearAIGenerating(): void;
  confirm(message: string): boolean;
  cancelAIGenerate(): void;
  // True when the page needs a password check now.
  accessCheckDue(pageId: string): boolean;
  requestAccessCheck(pageId: string): void;
  loadStudents(): Promise<unknown>;
  showError(message: string): void;
  open(pageId: string): void;
}

function studentCount(answer: unknown): number {
  const list = typeof answer === 'string' ? JSON.parse(answer) : answer;
  if (list === null) return 0;
  if (!Array.isArray(list)) throw new Error('roster answer is not a list');
  return list.length;
}

export async function guardedNavigate(pageId: string, deps: NavigationDeps): Promise<void> {
  if (deps.isAIGenerating()) {
    if (!deps.confirm(kLeaveWhileGenerating)) return;
    deps.cancelAIGenerate();
    deps.clearAIGenerating();
  }
  if (PASSWORD_CHECK_PAGES.has(pageId) && deps.accessCheckDue(pageId)) {
    deps.requestAccessCheck(pageId);
    return;
  }
  if (ROSTER_PAGES.has(pageId)) {
    try {
      if (studentCount(await deps.loadStudents()) === 0) {
        deps.showError(kEmptyRoster);
        deps.open('studentmgmt');
        return;
      }
    } catch (err) {
      console.error('Failed to check students before navigation', err);
    }
  }
  deps.open(pageId);
}
