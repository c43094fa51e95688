// Checked by the build's type check, never run: the records the sign-in screens read are the
// back end's own, both ways, so a key renamed there is renamed here (or fails here).
import type { LoginResult, PersonalAuthResult, PersonalProfile } from '../bridge/operations.gen';
import type { LoginResult as ScreenLogin } from './schoolUser';
import type { PersonalAuthResult as ScreenAuth } from './personalSignIn';
import type { PersonalProfile as ScreenProfile } from '../ui/user';

export function checked(reply: LoginResult, auth: PersonalAuthResult, profile: PersonalProfile): void {
  const login: ScreenLogin = reply;
  const back: LoginResult = login;
  const signedIn: ScreenAuth = auth;
  const authBack: PersonalAuthResult = signedIn;
  const shown: ScreenProfile = profile;
  const profileBack: PersonalProfile = shown;
  void [back, authBack, profileBack];

  // @ts-expect-error a renamed record key: the screen reads the key the back end declares
  void login.user_nam;
  // @ts-expect-error a key the record is required to have, left out
  const partial: ScreenLogin = { success: true };
  void partial;
}
