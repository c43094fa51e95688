/*
 * Groups the core services in one object and hands the earlier ones to the later ones as they are
 * built. Members are initialised in the order of their declaration, whatever the constructor's
 * list says, so a service must be declared below everything it is given.
 */
#pragma once
// The services of the application core, built once by the composition root.
#include <functional>
#include <string>

#include "core/activity_log.h"
#include "core/app_mode.h"
#include "core/app_settings.h"
#include "core/app_state.h"
#include "core/backup_copy.h"
#include "core/event_sink.h"
#include "core/local_data_owner.h"
#include "core/local_wipe.h"
#include "core/lock_timeout.h"
#include "core/secure_paths.h"
#include "core/secure_store.h"

namespace kestrowan::core {

struct CoreServices {
  CoreServices(AppState& state, EventSink& events, StorePaths store_paths, std::function<std::string()> resolved_sync_url)
      : paths(std::move(store_paths)),
        settings(secure),
        mode(state, settings, std::move(resolved_sync_url)),
        lock_timeout(settings, events),
        activity(secure),
        backup(secure, paths),
        wipe(secure, backup),
        owner(secure, settings, backup, wipe) {}

  // Comes first because the services below are built on it, directly or through settings; being
  // first, it is also destroyed last.
  SecureStore secure;
  const StorePaths paths;
  AppSettings settings;
  AppMode mode;
  LockTimeout lock_timeout;
  ActivityLog activity;
  BackupCopy backup;
  LocalWipe wipe;
  LocalDataOwner owner;
};

}  // namespace kestrowan::core
