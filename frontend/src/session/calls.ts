// The session's bound operations: sign-in, the school server's address, the stored profile.
import { bound, invoke } from '../bridge';
import type { PersonalProfile } from '../bridge/operations.gen';

export const changePersonalLocalPassword = bound('ChangePersonalLocalPassword');
export const checkConnection = bound('CheckConnection');
export const forgotPassword = bound('ForgotPassword');
export const getAPIBase = bound('GetAPIBase');
export const getPersonalProfile = bound('GetPersonalProfile');
export const getPersonalSession = bound('GetPersonalSession');
export const getRememberedPassword = bound('GetRememberedPassword');
export const getResolvedEndpoints = bound('GetResolvedEndpoints');
export const getSchoolCode = bound('GetSchoolCode');
export const getSystemStatus = bound('GetSystemStatus');
export const getToken = bound('GetToken');
export const login = bound('Login');
export const openExternalURL = bound('OpenExternalURL');
export const personalForgotPassword = bound('PersonalForgotPassword');
export const personalLogin = bound('PersonalLogin');
export const personalResendCode = bound('PersonalResendCode');
export const personalResetPassword = bound('PersonalResetPassword');
export const personalSignup = bound('PersonalSignup');
export const personalSignupWithProfile = bound('PersonalSignupWithProfile');
export const personalVerifyEmail = bound('PersonalVerifyEmail');
export const pullPersonalSync = bound('PullPersonalSync');
export const registerWithEmail = bound('RegisterWithEmail');
export const resetPassword = bound('ResetPassword');
export const savePersonalSession = bound('SavePersonalSession');
export const saveRememberedPassword = bound('SaveRememberedPassword');
export const searchSchool = bound('SearchSchool');
export const setAPIBase = bound('SetAPIBase');
export const setAppMode = bound('SetAppMode');
export const setToken = bound('SetToken');
export const verifyPersonalLocalLogin = bound('VerifyPersonalLocalLogin');

// The back end reads a key the profile leaves out as empty, so a partial profile is a whole one.
export const savePersonalProfile = (profile: Partial<PersonalProfile>) =>
  invoke('SavePersonalProfile', profile as PersonalProfile);
