#pragma once
// Every event the back end sends the page, by name, with its payload's type: the page's contract
// takes the events from here, so a listener to a name no event has, or one that reads another
// payload, fails the page's type check.
#include <vector>

#include "base/record.h"

namespace kestrowan::app {

struct EventShape {
  const char* name;
  base::TypeDescriber payload;
};

const std::vector<EventShape>& eventShapes();

}  // namespace kestrowan::app
