/*
 * Turns a system clock time into local text with its zone offset, or into milliseconds since the
 * epoch; neither function keeps state.
 */
#include "records/local_time.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>

namespace kestrowan::records {

std::string formatLocalRfc3339(std::chrono::system_clock::time_point tp) {
  const time_t seconds = std::chrono::system_clock::to_time_t(tp);
  struct tm local {};
  localtime_r(&seconds, &local);
  char stamp[64];
  // tm_year counts from 1900 and tm_mon from 0, hence the two additions.
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  const long offset = local.tm_gmtoff;
  if (offset == 0) return std::string(stamp) + "Z";
  // The sign is printed separately, so -12600 seconds gives 210 minutes and then "-03:30".
  const long minutes = std::labs(offset) / 60;
  char zone[32];
  std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
  return std::string(stamp) + zone;
}

int64_t unixMillis(std::chrono::system_clock::time_point tp) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(tp.time_since_epoch()).count();
}

}  // namespace kestrowan::records
