#pragma once
#include "core/binder.h"
#include "records/records_services.h"

namespace kestrowan::records {

// Registers the bound operations of the roster, its sync and backups and the class registry.
void bindRecordsOperations(core::Binder& binder, RecordsServices& services);

}  // namespace kestrowan::records
