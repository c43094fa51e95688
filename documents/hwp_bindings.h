/*
 * Registers HWP methods by name together with object pointers, so those objects must outlive the
 * bindings.
 */
#pragma once
#include "core/binder.h"
#include "documents/hwp_convert.h"
#include "documents/hwp_jobs.h"

namespace kestrowan::documents {

void bindHwpOperations(core::Binder& binder, HwpJobs& jobs);
void bindHwpConvertOperations(core::Binder& binder, HwpConvert& convert);

}  // namespace kestrowan::documents
