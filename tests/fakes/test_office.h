/*
 * Builds each document as a list of part names with their XML and passes it to makeArchive, which
 * returns the file's bytes as a string. In both formats a reader starts at _rels/.rels, follows
 * its target to the main part and learns that part's type from [Content_Types].xml. Part names,
 * relationship targets and content type overrides therefore have to change together. The caller's
 * text goes into the XML unescaped, so it must already be valid there: an ampersand has to come in
 * as an entity.
 */
#pragma once
// For tests: the smallest DOCX and XLSX files that office suites open, built in memory.
#include <string>

#include "hwp/hwpx_test_archive.h"

namespace kestrowan::testing {

// `pages` pages, each one paragraph "<text> <n>", split by page breaks.
inline std::string makeDocx(int pages, const std::string& text = "가정통신문") {
  std::string body;
  for (int i = 1; i <= pages; ++i) {
    body += "<w:p><w:r>";
    // The break opens each page after the first, so no blank page leads or trails: 3 pages make 3
    // paragraphs and 2 breaks. With 0 pages the body stays empty.
    if (i > 1) body += "<w:br w:type=\"page\"/>";
    body += "<w:t>" + text + " " + std::to_string(i) + "</w:t></w:r></w:p>";
  }
  // The xml default only says application/xml; the override is what marks word/document.xml as the
  // main document.
  return hwp::testing::makeArchive({
      {"[Content_Types].xml",
       R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>)"},
      {"_rels/.rels",
       R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>)"},
      {"word/document.xml",
       R"(<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)" +
           body + "</w:body></w:document>"},
  });
}

// A workbook with one sheet, Sheet1, whose only filled cell is A1, holding `cell` as text.
inline std::string makeXlsx(const std::string& cell = "출석부") {
  // The workbook takes one more step than the document: the sheet's r:id is looked up in
  // xl/_rels/workbook.xml.rels, whose target is relative to xl/, giving xl/worksheets/sheet1.xml.
  // The rId1 in _rels/.rels is a separate one, since ids count only within their own relationships
  // part. The inlineStr type keeps the text in the cell itself, so no shared strings part is
  // needed.
  return hwp::testing::makeArchive({
      {"[Content_Types].xml",
       R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/></Types>)"},
      {"_rels/.rels",
       R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
      {"xl/workbook.xml",
       R"(<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
      {"xl/_rels/workbook.xml.rels",
       R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>)"},
      {"xl/worksheets/sheet1.xml",
       R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>)" +
           cell + "</t></is></c></row></sheetData></worksheet>"},
  });
}

}  // namespace kestrowan::testing
