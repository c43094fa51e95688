/*
 * Ties operation names to member functions of the document services, so that a call arriving by
 * name at the binder reaches the right object. Each of the three public functions takes one
 * services struct and registers that struct's group. The binder is handed the addresses of the
 * struct's members, so the struct has to stay in place for as long as calls can come in. An
 * operation that takes a whole file is named a second time for the larger body, and one whose
 * result needs its type spelled out is named again with that type.
 */
#include "documents/bindings.h"

namespace kestrowan::documents {
namespace {

// Their arguments hold a whole file as Base64, so their calls take the larger body.
void carryDocuments(core::Binder& b, std::initializer_list<const char*> names) {
  // The names are plain strings that the compiler does not compare with the bind calls, so an
  // operation renamed there has to be renamed in its list as well.
  for (const char* name : names) b.carriesDocument(name);
}

}  // namespace

void bindDocumentsOperations(core::Binder& b, DocumentsServices& s) {
  b.bind("SelectAndUploadFiles", &FileTransfer::SelectAndUploadFiles, &s.files);
  b.describeResult<std::optional<std::vector<UploadFileResult>>>("SelectAndUploadFiles");  // null when none chosen
  b.bind("SaveFileBytes", &FileSaver::SaveFileBytes, &s.saver);
  b.bind("SaveConvertedPage", &ConvertedPages::SaveConvertedPage, &s.convertedPages);
  b.bind("GetConvertedPage", &ConvertedPages::GetConvertedPage, &s.convertedPages);
  b.bind("ClearConvertedPages", &ConvertedPages::ClearConvertedPages, &s.convertedPages);
  b.bind("GetFileDataURL", &FileDownload::GetFileDataURL, &s.downloads);
  b.bind("DownloadFile", &FileDownload::DownloadFile, &s.downloads);
  b.bind("SaveFileBytesSilently", &FileSaver::SaveFileBytesSilently, &s.saver);
  b.bind("UploadFileFromBytes", &FileTransfer::UploadFileFromBytes, &s.files);
  b.bind("SelectAndUploadDoc", &DocUpload::SelectAndUploadDoc, &s.docUpload);
  // Two sets of draft operations differ by the word Local: those with it go to LocalDrafts, those
  // without it to VelmoraStore. A name swapped between the sets would still compile, since it is
  // only a string.
  b.bind("SaveLocalVelmoraDraft", &LocalDrafts::SaveLocalVelmoraDraft, &s.localDrafts);
  b.bind("GetLocalVelmoraDrafts", &LocalDrafts::GetLocalVelmoraDrafts, &s.localDrafts);
  b.bind("GetLocalVelmoraDraft", &LocalDrafts::GetLocalVelmoraDraft, &s.localDrafts);
  b.bind("DeleteLocalVelmoraDraft", &LocalDrafts::DeleteLocalVelmoraDraft, &s.localDrafts);
  b.bind("SaveVelmoraDraft", &VelmoraStore::SaveVelmoraDraft, &s.velmora);
  b.bind("LoadVelmoraDraft", &VelmoraStore::LoadVelmoraDraft, &s.velmora);
  b.bind("DeleteVelmoraDraft", &VelmoraStore::DeleteVelmoraDraft, &s.velmora);
  b.bind("HasVelmoraDraft", &VelmoraStore::HasVelmoraDraft, &s.velmora);
  b.bind("SaveDerezorAsset", &VelmoraStore::SaveDerezorAsset, &s.velmora);
  b.bind("LoadDerezorAsset", &VelmoraStore::LoadDerezorAsset, &s.velmora);
  // Binding alone does not ask for the larger body: a new operation whose arguments hold a file
  // needs its name in this list too.
  carryDocuments(b, {"SaveFileBytes", "SaveFileBytesSilently", "UploadFileFromBytes"});
}

void bindPageImageOperations(core::Binder& b, PageImageServices& s) {
  b.bind("ConvertWordToPdf", &OfficeConvert::ConvertWordToPdf, &s.office);
  b.bind("ConvertExcelToPdf", &OfficeConvert::ConvertExcelToPdf, &s.office);
  b.bind("ConvertPptToPdf", &OfficeConvert::ConvertPptToPdf, &s.office);
  b.bind("CheckOfficeStatus", &OfficeConvert::CheckOfficeStatus, &s.office);
  b.bind("CheckExcel", &OfficeConvert::CheckExcel, &s.office);
  b.bind("ConvertToPdfAndImages", &PdfPages::ConvertToPdfAndImages, &s.pages);
  // HWP files go to PdfPages, beside the PDF and image conversion, and not to OfficeConvert with
  // the Word, Excel and PowerPoint ones.
  b.bind("ConvertHwpToPages", &PdfPages::ConvertHwpToPages, &s.pages);
  // The conversions of this group are all listed; CheckOfficeStatus and CheckExcel are left out
  // and keep the ordinary body.
  carryDocuments(b, {"ConvertWordToPdf", "ConvertExcelToPdf", "ConvertPptToPdf", "ConvertToPdfAndImages",
                     "ConvertHwpToPages"});
}

void bindTemplateOperations(core::Binder& b, TemplateServices& s) {
  b.bind("LoadLocalHwpInfo", &HwpFill::LoadLocalHwpInfo, &s.fill);
  b.bind("FillHwpTemplateMulti", &HwpFill::FillHwpTemplateMulti, &s.fill);
  b.bind("FillHwpTemplate", &HwpFill::FillHwpTemplate, &s.fill);
  b.bind("ConvertToMarkdown", &MarkdownConvert::ConvertToMarkdown, &s.markdown);
  b.bind("ConvertWithQuenlo", &MarkdownConvert::ConvertWithQuenlo, &s.markdown);
  b.bind("ConvertOdtToText", &MarkdownConvert::ConvertOdtToText, &s.markdown);
  b.bind("ConvertPdfToText", &MarkdownConvert::ConvertPdfToText, &s.markdown);
  // This list covers the four text extractions, all served by the one markdown member.
  carryDocuments(b, {"ConvertToMarkdown", "ConvertWithQuenlo", "ConvertOdtToText", "ConvertPdfToText"});
  b.bind("SelectTemplateFile", &TemplateFields::SelectTemplateFile, &s.fields);
  b.bind("SelectSaveFile", &TemplateFields::SelectSaveFile, &s.fields);
  b.bind("ExtractHwpFields", &TemplateFields::ExtractHwpFields, &s.fields);
  b.bind("FillHwpxWithQuenlo", &TemplateFields::FillHwpxWithQuenlo, &s.fields);
  // Answered as the filler's JSON text, which the page parses once in its calls module.
  b.describeResult<base::JsonTextOf<QuenloFieldsAnswer>>("ExtractHwpFields");
  b.describeResult<base::JsonTextOf<QuenloFillAnswer>>("FillHwpxWithQuenlo");
  b.bind("PreviewHwpx", &TemplateFields::PreviewHwpx, &s.fields);
  b.bind("PreviewHwp", &TemplateFields::PreviewHwp, &s.fields);
  b.bind("OpenFileNatively", &TemplateFields::OpenFileNatively, &s.fields);
  b.bind("GetFileModTimeMs", &TemplateFields::GetFileModTimeMs, &s.fields);
}

}  // namespace kestrowan::documents
