// The second password check of the activity log and the lock screen: a full school sign-in in
// school mode, the local personal password in personal mode.
import { invoke, offers } from '../bridge';

export interface RecheckUser {
  mode?: string;
}

export type RecheckResult = { ok: true } | { ok: false; message: string };

const EMPTY = '비밀번호를 입력해 주세요.';
const NO_PERSONAL = '개인 계정 정보를 찾을 수 없습니다. 다시 로그인해 주세요.';
const NO_SCHOOL = '로그인 계정 정보를 찾을 수 없습니다. 다시 로그인해 주세요.';
const WRONG = '비밀번호가 올바르지 않습니다.';

async function personalIdentifier(): Promise<string> {
  let profile: { email?: string; login_id?: string } | null = null;
  if (offers('GetPersonalProfile')) {
    try {
      profile = await invoke('GetPersonalProfile');
    } catch {
      profile = null;
    }
  }
  const raw = profile?.email || profile?.login_id || localStorage.getItem('lastPersonalLoginIdentifier') || '';
  return raw.trim().toLowerCase();
}

// Resolves with ok or the message to show; rejects only when the check itself fails.
export async function recheckPassword(user: RecheckUser, password: string): Promise<RecheckResult> {
  if (!password) return { ok: false, message: EMPTY };
  if (user.mode === 'personal') {
    const identifier = await personalIdentifier();
    if (!identifier) return { ok: false, message: NO_PERSONAL };
    const ok = await invoke('VerifyPersonalLocalLogin', identifier, password);
    return ok === true ? { ok: true } : { ok: false, message: WRONG };
  }
  const identifier = localStorage.getItem('lastLoginIdentifier') || localStorage.getItem('loginPhone') || '';
  if (!identifier) return { ok: false, message: NO_SCHOOL };
  const result = await invoke('Login', identifier, password);
  return result?.success === true ? { ok: true } : { ok: false, message: WRONG };
}
