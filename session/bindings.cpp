/*
 * Connects operation names, the strings a caller passes to the binder, to methods on live service
 * objects. A call arrives as a name and a JSON array of arguments; the binder decodes the array to
 * the method's parameter types, runs the method on the bound object and encodes what it returns.
 * No state is held here: everything an operation remembers is in its service. The two functions
 * can be called separately, since one needs the session services and the other only the roster
 * sync object.
 */
#include "session/bindings.h"

namespace kestrowan::session {

// The binder receives addresses of members of s, not the services themselves, so s has to stay
// alive and in place for as long as operations can be invoked. The strings are the contract with
// callers: renaming a C++ method leaves the operation name as it was, while changing a string
// breaks whoever calls it.
void bindSessionOperations(core::Binder& binder, SessionServices& s) {
  binder.bind("ResolveEndpoints", &Endpoints::ResolveEndpoints, &s.endpoints);
  // personalSyncBaseURL is not registered, so a caller asking by name gets the sync address
  // without the PERSONAL_SYNC_SERVER_URL override.
  binder.bind("ResolvedSyncURL", &Endpoints::ResolvedSyncURL, &s.endpoints);
  binder.bind("ResolvedUpdateURL", &Endpoints::ResolvedUpdateURL, &s.endpoints);
  binder.bind("ResolvedAdminURL", &Endpoints::ResolvedAdminURL, &s.endpoints);
  binder.bind("ResolvedStudentWebURL", &Endpoints::ResolvedStudentWebURL, &s.endpoints);
  binder.bind("GetResolvedEndpoints", &Endpoints::GetResolvedEndpoints, &s.endpoints);

  binder.bind("GetAPIBase", &SchoolSession::GetAPIBase, &s.school);
  binder.bind("SetAPIBase", &SchoolSession::SetAPIBase, &s.school);
  binder.bind("GetToken", &SchoolSession::GetToken, &s.school);
  binder.bind("SetToken", &SchoolSession::SetToken, &s.school);
  binder.bind("IsLoggedIn", &SchoolSession::IsLoggedIn, &s.school);
  binder.bind("Logout", &SchoolSession::Logout, &s.school);
  binder.bind("CheckConnection", &SchoolSession::CheckConnection, &s.school);
  binder.bind("GetSchoolCode", &SchoolSession::GetSchoolCode, &s.school);
  binder.bind("GetSchoolName", &SchoolSession::GetSchoolName, &s.school);

  binder.bind("Login", &SchoolLogin::Login, &s.login);
  // Login reports a refusal inside its result record, while this one rejects the call with the
  // error text, so callers have to handle the two differently.
  binder.bind("VerifyDerezorPassword", &SchoolLogin::VerifyDerezorPassword, &s.login);

  binder.bind("RegisterWithEmail", &Registration::RegisterWithEmail, &s.registration);
  binder.bind("Register", &Registration::Register, &s.registration);
  binder.bind("QueueOfflineRegistration", &Registration::QueueOfflineRegistration, &s.registration);

  binder.bind("ForgotPassword", &PasswordReset::ForgotPassword, &s.password_reset);
  binder.bind("ResetPassword", &PasswordReset::ResetPassword, &s.password_reset);

  binder.bind("ResetStudentPin", &StudentPins::ResetStudentPin, &s.pins);
  binder.bind("DeleteStudentPin", &StudentPins::DeleteStudentPin, &s.pins);
  binder.bind("SearchSchool", &SchoolSearch::SearchSchool, &s.schools);

  binder.bind("QueueOfflineAction", &OfflineQueue::QueueOfflineAction, &s.queue);
  binder.bind("SyncOfflineData", &OfflineQueue::SyncOfflineData, &s.queue);
  binder.bind("GetQueueLength", &OfflineQueue::GetQueueLength, &s.queue);
  binder.bind("ClearUserQueue", &OfflineQueue::ClearUserQueue, &s.queue);

  binder.bind("GetPersonalProfile", &PersonalProfileStore::GetPersonalProfile, &s.personal_profile);
  binder.bind("HasPersonalProfile", &PersonalProfileStore::HasPersonalProfile, &s.personal_profile);
  binder.bind("SavePersonalProfile", &PersonalProfileStore::SavePersonalProfile, &s.personal_profile);
  binder.bind("VerifyPersonalLocalLogin", &PersonalProfileStore::VerifyPersonalLocalLogin, &s.personal_profile);
  binder.bind("ChangePersonalLocalPassword", &PersonalProfileStore::ChangePersonalLocalPassword, &s.personal_profile);
  binder.bind("HasPersonalCredentials", &PersonalProfileStore::HasPersonalCredentials, &s.personal_profile);
  binder.bind("ClearPersonalProfile", &PersonalProfileStore::ClearPersonalProfile, &s.personal_profile);
  binder.bind("GetPersonalSession", &PersonalProfileStore::GetPersonalSession, &s.personal_profile);
  // Signing in and storing the sign-in are separate operations: the token and account that
  // PersonalLogin or PersonalVerifyEmail answer with are handed back through this one and
  // SavePersonalProfile.
  binder.bind("SavePersonalSession", &PersonalProfileStore::SavePersonalSession, &s.personal_profile);

  binder.bind("PersonalSignupWithProfile", &PersonalAccount::PersonalSignupWithProfile, &s.personal_account);
  binder.bind("PersonalSignup", &PersonalAccount::PersonalSignup, &s.personal_account);
  binder.bind("PersonalResendCode", &PersonalAccount::PersonalResendCode, &s.personal_account);
  binder.bind("PersonalForgotPassword", &PersonalAccount::PersonalForgotPassword, &s.personal_account);
  binder.bind("PersonalResetPassword", &PersonalAccount::PersonalResetPassword, &s.personal_account);
  binder.bind("PersonalVerifyEmail", &PersonalAccount::PersonalVerifyEmail, &s.personal_account);
  binder.bind("PersonalLogin", &PersonalAccount::PersonalLogin, &s.personal_account);
  binder.bind("PersonalFetchMe", &PersonalAccount::PersonalFetchMe, &s.personal_account);
  binder.bind("PersonalLogout", &PersonalAccount::PersonalLogout, &s.personal_account);
}

// Takes the sync object directly because it is not reached through SessionServices; it too is
// bound by address and has to outlive the calls.
void bindPersonalRosterOperations(core::Binder& binder, PersonalRosterSync& sync) {
  binder.bind("PushPersonalSync", &PersonalRosterSync::PushPersonalSync, &sync);
  binder.bind("PullPersonalSync", &PersonalRosterSync::PullPersonalSync, &sync);
}

}  // namespace kestrowan::session
