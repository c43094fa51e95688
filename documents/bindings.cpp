#include "documents/bindings.h"

namespace kestrowan::documents {

void bindDocumentsOperations(core::Binder& b, DocumentsServices& s) {
  b.bind("SelectAndUploadFiles", &FileTransfer::SelectAndUploadFiles, &s.files);
  b.bind("SaveFileBytes", &FileSaver::SaveFileBytes, &s.saver);
  b.bind("SaveConvertedPage", &ConvertedPages::SaveConvertedPage, &s.convertedPages);
  b.bind("GetConvertedPage", &ConvertedPages::GetConvertedPage, &s.convertedPages);
  b.bind("ClearConvertedPages", &ConvertedPages::ClearConvertedPages, &s.convertedPages);
}

}  // namespace kestrowan::documents
