// The personal sign-in and its verification, as sequences of bound calls the screens share.
// The back end's sign-in decides whose records the store holds (the same account keeps them,
// another account's are removed before it is let in), so no step here empties the store.
import type { PersonalProfile } from '../ui/user';
import { storageGet, storageRemove, storageSet } from './schoolUser';
import { errorText } from '../ui/errorText';
import {
  getPersonalProfile,
  getRememberedPassword,
  personalLogin,
  personalResendCode,
  personalVerifyEmail,
  pullPersonalSync,
  savePersonalProfile,
  savePersonalSession,
  saveRememberedPassword,
  verifyPersonalLocalLogin,
} from './calls';
import type { PersonalAuthResult, PersonalSimpleResult } from '../bridge/operations.gen';

export type { PersonalAuthResult };

export type { PersonalSimpleResult };

export type SignInOutcome =
  | { kind: 'signedIn'; profile: Partial<PersonalProfile> }
  | { kind: 'needsVerification' }
  | { kind: 'message'; text: string };

export const kLoginFailed = '로그인에 실패했습니다.';
export const kMissingLogin = '이메일과 비밀번호를 입력해 주세요.';
export const kLocalMismatch = '이메일 또는 비밀번호가 올바르지 않습니다.';
export const kVerifyFailed = '인증에 실패했습니다.';
export const kVerifyError = '인증 중 오류가 발생했습니다.';

const kTextKeys = ['school_name', 'school_code', 'school_address', 'school_region', 'department', 'task_name'] as const;

export function normalEmail(text: string): string {
  return text.trim().toLowerCase();
}

export { errorText };

// The reply's fields where it has them, over `base`.
export function profileFromReply(base: Partial<PersonalProfile>, reply: PersonalAuthResult): Partial<PersonalProfile> {
  const profile: Partial<PersonalProfile> = { ...base };
  if (reply.email) {
    profile.email = reply.email;
    profile.login_id = reply.email;
  }
  if (reply.name) profile.name = reply.name;
  for (const key of kTextKeys) {
    const value = reply[key];
    if (typeof value === 'string' && value) profile[key] = value;
  }
  if (typeof reply.grade === 'number' && reply.grade) profile.grade = reply.grade;
  if (typeof reply.class_num === 'number' && reply.class_num) profile.class_num = reply.class_num;
  return profile;
}

// Unreachable account servers answer with the HTTP client's failure text.
export function namesConnection(error: string | undefined): boolean {
  return !error || error.includes('connect') || error.includes('연결');
}

async function logged(label: string, work: () => Promise<unknown>) {
  try {
    await work();
  } catch (err) {
    console.error(label, err);
  }
}

// Stores what the server confirmed: the profile (false when that fails, which ends the attempt
// and removes the sign-in the back end kept, so no session outlives a profile never saved), the
// sign-in and, for a sign-in, the roster copy.
export async function storeConfirmedSignIn(
  profile: Partial<PersonalProfile>,
  reply: PersonalAuthResult,
  pull: boolean,
): Promise<boolean> {
  try {
    await savePersonalProfile(profile);
  } catch (err) {
    console.error('Failed to save personal profile:', err);
    await logged('Failed to remove the personal session:', () => savePersonalSession({ token: '', email: '', name: '' }));
    return false;
  }
  await logged('Failed to save personal session:', () =>
    savePersonalSession({ token: reply.token ?? '', email: reply.email ?? '', name: reply.name ?? '' }),
  );
  if (pull) {
    try {
      console.info('personal sync pull:', await pullPersonalSync());
    } catch (err) {
      console.error('Failed to pull personal sync:', err);
    }
  }
  return true;
}

async function rememberSignIn(email: string, password: string, keep: boolean) {
  storageSet('lastPersonalLoginIdentifier', email);
  storageSet('personalAutoLogin', keep ? 'true' : 'false');
  await logged('Failed to store the remembered password:', () => saveRememberedPassword('personal', keep ? password : ''));
}

export async function signInPersonal(
  typedEmail: string,
  password: string,
  keep: boolean,
  storedName: string,
): Promise<SignInOutcome> {
  const email = normalEmail(typedEmail);
  if (!email || !password) return { kind: 'message', text: kMissingLogin };
  try {
    const reply: PersonalAuthResult = (await personalLogin(email, password)) ?? {};
    if (reply.success) {
      await rememberSignIn(email, password, keep);
      const profile = { ...profileFromReply({}, reply), password };
      if (!profile.email) profile.email = profile.login_id = email;
      if (!(await storeConfirmedSignIn(profile, reply, true))) {
        await rememberSignIn(email, '', false);
        return { kind: 'message', text: kLoginFailed };
      }
      return { kind: 'signedIn', profile };
    }
    if (reply.needs_verification) {
      personalResendCode(email).catch(() => {});
      return { kind: 'needsVerification' };
    }
    if (!namesConnection(reply.error)) return { kind: 'message', text: reply.error as string };

    if ((await verifyPersonalLocalLogin(email, password)) !== true) {
      return { kind: 'message', text: kLocalMismatch };
    }
    await rememberSignIn(email, password, keep);
    const stored: Partial<PersonalProfile> | null = await getPersonalProfile();
    const profile = stored && Object.keys(stored).length > 0 ? stored : { name: storedName, email, login_id: email };
    return { kind: 'signedIn', profile };
  } catch (err) {
    return { kind: 'message', text: errorText(err, kLoginFailed) };
  }
}

// The code step of either screen: the pending record, completed from the reply, is stored.
export async function verifyPersonal(
  pending: Partial<PersonalProfile> & { email: string },
  code: string,
): Promise<{ profile?: Partial<PersonalProfile>; error?: string }> {
  try {
    const reply: PersonalAuthResult = (await personalVerifyEmail(pending.email, code)) ?? {};
    if (!reply.success) return { error: reply.error || kVerifyFailed };
    const profile = profileFromReply({ ...pending, login_id: pending.email }, reply);
    if (!(await storeConfirmedSignIn(profile, reply, false))) return { error: kVerifyError };
    return { profile };
  } catch (err) {
    return { error: errorText(err, kVerifyError) };
  }
}

// The code sent again on request; the toast is the caller's.
export async function resendCode(email: string, failed: string): Promise<{ sent: boolean; text: string }> {
  try {
    const reply: PersonalSimpleResult | null = await personalResendCode(email);
    if (reply?.success) return { sent: true, text: '인증 코드를 다시 보냈습니다.' };
    return { sent: false, text: reply?.error || failed };
  } catch (err) {
    return { sent: false, text: errorText(err, failed) };
  }
}

// The remembered password of personal mode; one left under the older local key moves to the
// back end.
export async function rememberedPersonalPassword(): Promise<string> {
  const legacy = storageGet('personalPassword');
  if (legacy) {
    await logged('Failed to move the remembered password:', () => saveRememberedPassword('personal', legacy));
    storageRemove('personalPassword');
    return legacy;
  }
  try {
    const value = await getRememberedPassword('personal');
    return typeof value === 'string' ? value : '';
  } catch {
    return '';
  }
}
