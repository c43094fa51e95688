#include "documents/hwp_bindings.h"

namespace kestrowan::documents {

void bindHwpOperations(core::Binder& binder, HwpJobs& jobs) { binder.bind("QuitHwp", &HwpJobs::QuitHwp, &jobs); }

}  // namespace kestrowan::documents
