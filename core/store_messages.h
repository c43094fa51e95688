#pragma once
// The texts with which operations report that the secure store is not open, by their owners.
namespace kestrowan::core {

// Counselling, evaluations, opinions and their histories, todos.
inline constexpr char kLocalDbNotInitialized[] = "local db not initialized";
// Attendance writes.
inline constexpr char kLocalAttendanceDbNotInitialized[] = "local attendance db not initialized";
// Activity log read and clear, student insert and update, class registry.
inline constexpr char kLocalDbUninitialized[] = "local DB uninitialized";
// Queueing a school-server write.
inline constexpr char kWriteQueueDbNotInitialized[] = "local DB not initialized";
// Writing a setting.
inline constexpr char kSecureDbNotInitialized[] = "secure DB not initialized";
// Queued sign-ups, roster sync and merge, roster backups, subject templates and results.
inline constexpr char kLocalDbNotInitializedKo[] = "로컬 DB가 초기화되지 않았습니다";
// Pulling the personal roster copy.
inline constexpr char kLocalDbNotConnectedKo[] = "로컬 DB가 연결되지 않았습니다.";
// Offline sign-in, as the error of its result.
inline constexpr char kOfflineNoLocalDbKo[] = "오프라인 환경이며 로컬 DB를 사용할 수 없습니다.";

}  // namespace kestrowan::core
