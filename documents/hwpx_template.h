#pragma once
// The fields of an HWPX template and a fill of it from a values map, on the engine's document,
// by the same placing rule as the program's own template fills.
#include <map>
#include <string>
#include <vector>

#include "hwp/engine_document.h"
#include "hwp/hwpx_document.h"

namespace kestrowan::documents {

struct TemplateField {
  std::string name;   // what a value is written under
  std::string label;  // what the teacher sees
};

// The named fields in document order, then the {{...}} markers, each once.
std::vector<TemplateField> templateFields(const hwp::HwpxDocument& doc);
// The same of a document of either kind (a binary HWP names its fields in its own records).
std::vector<TemplateField> templateFields(const hwp::EngineDocument& doc);

// Places every value; answers the keys that found neither a field nor a marker, in key order.
std::vector<std::string> fillTemplate(hwp::HwpxDocument& doc, const std::map<std::string, std::string>& values);

}  // namespace kestrowan::documents
