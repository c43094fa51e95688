/*
 * Lists the places in a template that take a value and writes values into them. Named fields and
 * text markers go through one list without duplicates, whichever kind of document they come from,
 * and a fill tries both places for each key.
 */
#include "documents/hwpx_template.h"

#include <pugixml.hpp>

#include <set>

#include "documents/hwp_fill.h"

namespace kestrowan::documents {
namespace {

// The named fields, then the {{...}} markers of the text, each once.
std::vector<TemplateField> fieldsOnce(const std::vector<std::string>& names, const std::string& text) {
  std::vector<TemplateField> fields;
  // Shared by both loops, so a marker spelled like a field name adds no second entry.
  std::set<std::string> seen;
  for (const std::string& name : names)
    if (!name.empty() && seen.insert(name).second) fields.push_back({name, name});
  for (std::string& marker : collectMarkers(text))
    if (seen.insert(marker).second) fields.push_back({marker, marker});
  return fields;
}

}  // namespace

std::vector<TemplateField> templateFields(const hwp::HwpxDocument& doc) {
  return fieldsOnce(doc.fieldNames(), doc.text());
}

std::vector<TemplateField> templateFields(const hwp::EngineDocument& doc) {
  if (!doc.isBinaryHwp()) return templateFields(doc.model());
  return fieldsOnce(doc.fieldNames(), doc.text());
}

std::vector<std::string> fillTemplate(hwp::HwpxDocument& doc, const std::map<std::string, std::string>& values) {
  std::vector<std::string> unmatched;
  for (const auto& [key, value] : values) {
    const ValuePlace place = valuePlace(key);
    bool placed = !place.field.empty() && doc.putFieldText(place.field, value);
    // replaceAll stands left of || on purpose: with placed first, a filled field would
    // short-circuit the test and leave the markers in the text.
    placed = doc.replaceAll(place.marker, normaliseLineBreaks(value), false) > 0 || placed;
    if (!placed) unmatched.push_back(key);
  }
  return unmatched;
}

}  // namespace kestrowan::documents
