/*
 * Supplies the three fallback addresses; the build may replace each by defining its macro, and the
 * values are listed in the member order of EndpointDefaults, which the initializer relies on.
 */
#include "session/endpoint_defaults.h"

#ifndef KESTROWAN_DEFAULT_SYNC_URL
#define KESTROWAN_DEFAULT_SYNC_URL "https://sync.kestrowan.app"
#endif
#ifndef KESTROWAN_DEFAULT_ADMIN_URL
#define KESTROWAN_DEFAULT_ADMIN_URL "https://admin.kestrowan.app"
#endif
#ifndef KESTROWAN_DEFAULT_STUDENT_WEB_URL
#define KESTROWAN_DEFAULT_STUDENT_WEB_URL "https://lumet.kestrowan.app"
#endif

namespace kestrowan::session {

EndpointDefaults builtInEndpointDefaults() {
  return {KESTROWAN_DEFAULT_SYNC_URL, KESTROWAN_DEFAULT_ADMIN_URL, KESTROWAN_DEFAULT_STUDENT_WEB_URL};
}

}  // namespace kestrowan::session
