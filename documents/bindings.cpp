#include "documents/bindings.h"

namespace kestrowan::documents {

void bindDocumentsOperations(core::Binder& b, DocumentsServices& s) {
  b.bind("SelectAndUploadFiles", &FileTransfer::SelectAndUploadFiles, &s.files);
  b.bind("SaveFileBytes", &FileSaver::SaveFileBytes, &s.saver);
}

}  // namespace kestrowan::documents
