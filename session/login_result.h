#pragma once
// The outcome of every school sign-in path (server, offline cache, offline sign-up) and the
// reader of a sign-in or registration reply.
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/record.h"

namespace kestrowan::session {

struct LoginResult {
  bool success = false;
  std::string token;
  std::string refresh_token;
  std::string user_id;
  std::string user_name;
  std::string user_role;
  std::string school_name;
  std::string department;
  std::string task_name;
  std::string position;
  std::string class_phone;
  int grade = 0;
  int class_num = 0;
  std::string school_code;  // left out of the JSON when empty
  std::string error;        // left out of the JSON when empty
  bool is_offline = false;  // left out of the JSON when false
};

KESTROWAN_RECORD(LoginResult, success, token, refresh_token, user_id, user_name, user_role, school_name, department,
                 task_name, position, class_phone, grade, class_num, (school_code, omitted), (error, omitted),
                 (is_offline, omitted))
// Reads a stored result field by field; a field of another type stays empty.
LoginResult loginResultFromJson(const base::Json& j);

// A failed result: `success` false, the error, every other field empty.
LoginResult failedLogin(std::string error);

inline constexpr char kReplyUnreadable[] = "서버 응답을 해석할 수 없습니다";
inline constexpr char kReplyMalformed[] = "로그인 응답 형식이 올바르지 않습니다";
inline constexpr char kReplyNoSchool[] =
    "계정의 학교 정보가 없습니다. 서버에서 사용자 계정의 학교 설정을 확인해주세요";
inline constexpr char kReplyNoUserInfo[] = "로그인 응답에 사용자 정보가 부족합니다";

struct ParsedLogin {
  LoginResult result;       // empty on failure
  std::string school_code;  // the school's code on its own
  std::string error;        // empty on success
  bool ok() const { return error.empty(); }
};

ParsedLogin parseLoginResponse(std::string_view data);

}  // namespace kestrowan::session
