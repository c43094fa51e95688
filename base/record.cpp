/*
 * Keeps the table of TypeScript interfaces by name and builds the small pieces of type text that
 * typeScriptOf joins into them.
 */
#include "base/record.h"

#include <stdexcept>

namespace kestrowan::base {

std::string TypeScriptTypes::record(const std::type_info& type, const std::string& name,
                                    const std::function<std::string(TypeScriptTypes&)>& body) {
  const auto known = types_.find(name);
  if (known != types_.end()) {
    // The C++ type is compared, not the keys: two types of one name throw even with equal fields.
    if (known->second != std::type_index(type)) throw std::logic_error("two records are named " + name);
    return name;
  }
  types_.emplace(name, std::type_index(type));
  bodies_[name];  // met: a record that holds itself refers to the name
  std::string text = body(*this);
  bodies_[name] = std::move(text);
  return name;
}

std::string interfaceBody(const std::vector<KeyShape>& keys) {
  std::string out = "{\n";
  for (const auto& k : keys) out += "  " + k.key + (k.optional ? "?: " : ": ") + k.type + ";\n";
  return out + "}";
}

std::string typeScriptOrNull(const std::string& type) {
  if (type == "unknown" || type.ends_with(" | null")) return type;
  return type + " | null";
}

std::string typeScriptArray(const std::string& element) {
  // A space may mean a union: "string | null" becomes "(string | null)[]", so that null stays with
  // the element.
  if (element.find(' ') != std::string::npos) return "(" + element + ")[]";
  return element + "[]";
}

}  // namespace kestrowan::base
