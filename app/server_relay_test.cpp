#include "app/server_relay.h"

#include <gtest/gtest.h>

namespace kestrowan::app {
namespace {

// Only a web address serves as a base to relay to; a typed address keeps its host and port.
TEST(ServerRelay, RelaysOnlyToAWebBase) {
  struct Case {
    const char* held;
    const char* base;
  } cases[] = {
      {"http://192.168.0.10:5200", "http://192.168.0.10:5200"},
      {"  https://sync.example/api//  ", "https://sync.example/api"},
      {"http://[::1]:5200/", "http://[::1]:5200"},
      {"", ""},
      {"http://", ""},
      {"file:///etc/passwd", ""},
      {"ws://10.0.0.5:5200", ""},
      {"192.168.0.10:5200", ""},
      {"http://10.0.0.5:5200/?next=evil", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(relayableBase(c.held), c.base) << c.held;
}

}  // namespace
}  // namespace kestrowan::app
