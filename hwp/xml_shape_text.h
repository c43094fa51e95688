#pragma once
// The text that ruby and text art carry outside the paragraph's own text runs.
#include <pugixml.hpp>

#include <string>

namespace kestrowan::hwp {

// Ruby (hp:dutmal): its main text; the reading above it is left out.
std::string rubyMainText(const pugi::xml_node& dutmal);
// Text art (hp:textart): its text, whose line ends the word processor writes as the visible
// symbols for CR and LF; they come back as `line_break`.
std::string textArtText(const pugi::xml_node& textart, const std::string& line_break);
// The blank a space mark inside hp:t stands for: hp:nbSpace a no-break space, hp:fwSpace a plain
// space; empty for any other element.
std::string spaceMarkText(const pugi::xml_node& mark);

}  // namespace kestrowan::hwp
