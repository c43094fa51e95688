#include "documents/hwp_bindings.h"

namespace kestrowan::documents {

void bindHwpOperations(core::Binder& binder, HwpJobs& jobs) { binder.bind("QuitHwp", &HwpJobs::QuitHwp, &jobs); }

void bindHwpConvertOperations(core::Binder& binder, HwpConvert& convert) {
  binder.bind("ConvertHwp", &HwpConvert::ConvertHwp, &convert);
  binder.bind("ConvertHwpToText", &HwpConvert::ConvertHwpToText, &convert);
  binder.bind("CheckHancom", &HwpConvert::CheckHancom, &convert);
  // Their arguments hold a whole file as Base64, so their calls take the larger body.
  binder.carriesDocument("ConvertHwp");
  binder.carriesDocument("ConvertHwpToText");
}

}  // namespace kestrowan::documents
