#pragma once
// The program's document engine as a command, for the document scripts that ship beside the
// executable: `kestrowan --document-engine <command> ...`, so a script fills and reads documents
// exactly as the program does.
//   extract <template>                    the template's fields, as JSON
//   fill <template> <target> <values.json> the filled copy; the result object as JSON
//   markdown <file>                       Markdown of an HWPX or PDF file
//   render <pdf> <folder>                 page images of a PDF, in the page renderer's lines
//   odt <file> | pdftext <file>           the text of an ODT or a PDF
// extract and fill answer their result object (also a failed one) with exit status 0; a wrong
// command line or a document without text ends with status 1 and one line on standard error, a
// document past its budget with the too-large status (base/child_end.h).
#include <ostream>
#include <string>
#include <vector>

namespace kestrowan::documents {

inline constexpr const char* kDocumentEngineSwitch = "--document-engine";

int runDocumentEngine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kestrowan::documents
