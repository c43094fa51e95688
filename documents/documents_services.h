#pragma once
// The documents services that the bound operations of this folder use.
#include "base/http_client.h"
#include "core/app_state.h"
#include "documents/file_transfer.h"
#include "documents/save_file.h"
#include "documents/transfer_http_client.h"

namespace kestrowan::documents {

struct DocumentsServices {
  DocumentsServices(const core::AppState& state, base::HttpClient& http) : httpClient(http), files(state, httpClient), saver(state) {}

  TransferHttpClient httpClient;
  FileTransfer files;
  FileSaver saver;
};

}  // namespace kestrowan::documents
