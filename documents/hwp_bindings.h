#pragma once
#include "core/binder.h"
#include "documents/hwp_jobs.h"

namespace kestrowan::documents {

void bindHwpOperations(core::Binder& binder, HwpJobs& jobs);

}  // namespace kestrowan::documents
