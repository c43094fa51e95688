/*
 * Reads the text of three kinds of element into plain strings. The functions share no state and
 * leave the XML unchanged; a missing child or attribute yields an empty string.
 */
#include "hwp/xml_shape_text.h"

#include "hwp/xml_names.h"

namespace kestrowan::hwp {

std::string rubyMainText(const pugi::xml_node& dutmal) { return childElement(dutmal, "mainText").text().get(); }

std::string textArtText(const pugi::xml_node& textart, const std::string& line_break) {
  static const std::string kCr = "\u240D", kLf = "\u240A";
  const std::string raw = textart.attribute("text").value();
  std::string out;
  for (size_t i = 0; i < raw.size();) {
    if (raw.compare(i, kCr.size(), kCr) == 0 || raw.compare(i, kLf.size(), kLf) == 0 || raw[i] == '\r' || raw[i] == '\n') {
      // Only a CR takes a following LF with it: CR LF gives one break, LF CR gives two.
      const bool cr = raw.compare(i, kCr.size(), kCr) == 0 || raw[i] == '\r';
      // Both symbols are three bytes in UTF-8, so the size of kCr also steps over kLf.
      i += raw[i] == '\r' || raw[i] == '\n' ? 1 : kCr.size();
      // CR LF is one line end.
      if (cr && i < raw.size() && (raw.compare(i, kLf.size(), kLf) == 0 || raw[i] == '\n')) i += raw[i] == '\n' ? 1 : kLf.size();
      out += line_break;
      continue;
    }
    out += raw[i++];
  }
  return out;
}

std::string spaceMarkText(const pugi::xml_node& mark) {
  const std::string_view name = localName(mark);
  if (name == "nbSpace") return "\u00A0";
  if (name == "fwSpace") return " ";
  return {};
}

}  // namespace kestrowan::hwp
