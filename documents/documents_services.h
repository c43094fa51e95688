#pragma once
// The documents services that the bound operations of this folder use.
#include "base/http_client.h"
#include "core/app_state.h"
#include "core/secure_store.h"
#include "documents/converted_pages.h"
#include "documents/document_engine.h"
#include "documents/doc_upload.h"
#include "documents/engine_commands.h"
#include "documents/file_download.h"
#include "documents/file_transfer.h"
#include "documents/hwp_fill.h"
#include "documents/hwp_jobs.h"
#include "documents/hwp_sender.h"
#include "documents/markdown_convert.h"
#include "documents/office_convert.h"
#include "documents/pdf_pages.h"
#include "documents/quenlo_scripts.h"
#include "documents/save_file.h"
#include "documents/template_fields.h"
#include "documents/transfer_http_client.h"
#include "documents/velmora_drafts.h"
#include "documents/velmora_store.h"
#include "platform/child_hwp_automation.h"

namespace kestrowan::documents {

struct DocumentsServices {
  DocumentsServices(const core::AppState& state, base::HttpClient& http, const core::SecureStore& secure,
                    HwpTaskSender& hwp_sender,
                    const std::filesystem::path& work_dir = std::filesystem::temp_directory_path())
      : httpClient(http), files(state, httpClient), saver(state), convertedPages(secure),
        downloads(state, httpClient, work_dir), docUpload(state, files, hwp_sender, work_dir), localDrafts(secure), velmora(secure) {}

  TransferHttpClient httpClient;
  FileTransfer files;
  FileSaver saver;
  ConvertedPages convertedPages;
  FileDownload downloads;
  DocUpload docUpload;
  LocalDrafts localDrafts;
  VelmoraStore velmora;
};

// The page renderer's command: this program as the document engine, so a PDF is rendered in a
// child that can be stopped.
inline std::vector<std::string> ownRenderCommand() {
  std::vector<std::string> command = platform::ownEngineCommand();
  command.push_back("render");
  return command;
}

// Office documents to PDF and documents to page images.
struct PageImageServices {
  explicit PageImageServices(HwpTaskSender& sender,
                             const std::filesystem::path& work_dir = std::filesystem::temp_directory_path())
      : converter("soffice", platform::kOfficeConvertTimeLimit, platform::kOfficeConvertMemoryLimit, work_dir),
        renderer(ownRenderCommand()), office(converter, work_dir), pages(sender, renderer, office, work_dir) {}

  platform::LibreOfficeConverter converter;
  platform::ChildPdfRenderer renderer;
  OfficeConvert office;
  PdfPages pages;
};

// Templates filled and previewed, their fields, and documents to text; the quenlo scripts run
// from the installation folder.
struct TemplateServices {
  TemplateServices(const core::AppState& state, HwpJobs& jobs, HwpConvert& hwp, PageImageServices& images,
                   platform::Opener& opener,
                   const std::filesystem::path& work_dir = std::filesystem::temp_directory_path())
      : fill(jobs, hwp, images.pages), markdown(images.office, hwp, quenlo, engine_commands, work_dir),
        fields(state, quenlo, fill, opener, work_dir) {}

  QuenloScripts quenlo;
  // ODT and PDF text, each read in a child of its own.
  EngineCommands engine_commands{platform::ownEngineCommand()};
  HwpFill fill;
  MarkdownConvert markdown;
  TemplateFields fields;
};

}  // namespace kestrowan::documents
