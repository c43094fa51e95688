#pragma once
// The numbers the word processor shows but does not store as text. Automatic numbers
// (hp:autoNum, as captions hold them): tables, pictures and equations are counted apart, in
// document order, from the document's start numbers; a section's own start number or a
// new-number mark starts a count again. Paragraph heads: outline numbers from the section's
// outline shape, numbered paragraphs from their numbering, each level in its own format and
// counted on per numbering through the document, and bullets.
#include <pugixml.hpp>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kestrowan::hwp {

class HwpxAutoNumbers {
 public:
  HwpxAutoNumbers() = default;
  HwpxAutoNumbers(const pugi::xml_node& header, const std::vector<pugi::xml_node>& sections);
  // The number as shown, in its format with its prefix and suffix; "" for kinds not counted here
  // (page numbers) and for nodes of another document.
  std::string text(const pugi::xml_node& auto_num) const;
  // The head of a paragraph ("1.", "가.", "제2장", "●"), "" when it has none.
  std::string paragraphHead(const pugi::xml_node& p) const;

 private:
  void countParagraphs(const pugi::xml_node& header, const std::vector<pugi::xml_node>& sections);

  std::map<const void*, std::string> texts_;
  std::map<const void*, std::string> heads_;
};

// `n` in one of the word processor's number formats ("DIGIT", "CIRCLED_DIGIT", "HANGUL_SYLLABLE",
// "ROMAN_SMALL", ...). Kinds of a fixed set of marks (가나다, ㄱㄴㄷ, 갑을병) go round it again, letters
// double past Z; digits for a format it does not know or a number no mark of its kind stands for.
std::string hwpNumberText(long n, std::string_view format);

}  // namespace kestrowan::hwp
