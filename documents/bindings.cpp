#include "documents/bindings.h"

namespace kestrowan::documents {

void bindDocumentsOperations(core::Binder& b, DocumentsServices& s) {
  b.bind("SelectAndUploadFiles", &FileTransfer::SelectAndUploadFiles, &s.files);
  b.bind("SaveFileBytes", &FileSaver::SaveFileBytes, &s.saver);
  b.bind("SaveConvertedPage", &ConvertedPages::SaveConvertedPage, &s.convertedPages);
  b.bind("GetConvertedPage", &ConvertedPages::GetConvertedPage, &s.convertedPages);
  b.bind("ClearConvertedPages", &ConvertedPages::ClearConvertedPages, &s.convertedPages);
}

void bindPageImageOperations(core::Binder& b, PageImageServices& s) {
  b.bind("ConvertWordToPdf", &OfficeConvert::ConvertWordToPdf, &s.office);
  b.bind("ConvertExcelToPdf", &OfficeConvert::ConvertExcelToPdf, &s.office);
  b.bind("ConvertPptToPdf", &OfficeConvert::ConvertPptToPdf, &s.office);
  b.bind("CheckOfficeStatus", &OfficeConvert::CheckOfficeStatus, &s.office);
  b.bind("CheckExcel", &OfficeConvert::CheckExcel, &s.office);
  b.bind("ConvertToPdfAndImages", &PdfPages::ConvertToPdfAndImages, &s.pages);
  b.bind("ConvertHwpToPages", &PdfPages::ConvertHwpToPages, &s.pages);
}

}  // namespace kestrowan::documents
