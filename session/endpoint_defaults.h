#pragma once
// The built-in addresses of the cloud services, fixed when the program is built.
#include <string>

namespace kestrowan::session {

struct EndpointDefaults {
  std::string sync;  // also the update server's
  std::string admin;
  std::string student_web;
};

EndpointDefaults builtInEndpointDefaults();

}  // namespace kestrowan::session
