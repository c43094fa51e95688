#pragma once
// The documents services that the bound operations of this folder use.
#include "base/http_client.h"
#include "core/app_state.h"
#include "core/secure_store.h"
#include "documents/converted_pages.h"
#include "documents/file_transfer.h"
#include "documents/hwp_sender.h"
#include "documents/office_convert.h"
#include "documents/pdf_pages.h"
#include "documents/save_file.h"
#include "documents/transfer_http_client.h"

namespace kestrowan::documents {

struct DocumentsServices {
  DocumentsServices(const core::AppState& state, base::HttpClient& http, const core::SecureStore& secure)
      : httpClient(http), files(state, httpClient), saver(state), convertedPages(secure) {}

  TransferHttpClient httpClient;
  FileTransfer files;
  FileSaver saver;
  ConvertedPages convertedPages;
};

// Office documents to PDF and documents to page images.
struct PageImageServices {
  explicit PageImageServices(HwpTaskSender& sender) : pages(sender, renderer, office) {}

  platform::LibreOfficeConverter converter;
  platform::PopplerPdfRenderer renderer;
  OfficeConvert office{converter};
  PdfPages pages;
};

}  // namespace kestrowan::documents
