#pragma once
// Finding elements of an HWPX part by their local names: the parts' namespace prefixes (hp:, hs:,
// hh:) differ between the programs that write them, so names are compared without them.
#include <pugixml.hpp>

#include <string_view>

namespace kestrowan::hwp {

// "hp:p" is "p"; a name without a prefix is itself.
inline std::string_view localName(const pugi::xml_node& node) {
  const std::string_view name = node.name();
  const size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The first child element of that local name, or an empty node.
inline pugi::xml_node childElement(const pugi::xml_node& node, std::string_view name) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && localName(c) == name) return c;
  return {};
}

}  // namespace kestrowan::hwp
