/*
 * Builds the record services as one bundle over a shared secure store. The constructor hands that
 * store to each service, the activity log to the roster and the classes, and the write queue to
 * the roster and the sync.
 */
#pragma once
// The classroom-record services that the bound operations of this folder use.
#include <functional>

#include "core/activity_log.h"
#include "core/secure_store.h"
#include "records/counseling.h"
#include "records/curriculum.h"
#include "records/attendance.h"
#include "records/derezor_classes.h"
#include "records/evaluation.h"
#include "records/opinion.h"
#include "records/roster.h"
#include "records/roster_backup.h"
#include "records/roster_sync.h"
#include "records/roster_write_queue.h"
#include "records/todo.h"
#include "records/subject_sentences.h"

namespace kestrowan::records {

// Opinions, for one, keeps a reference to `secure`, so the secure store must outlive this object.
struct RecordsServices {
  // `replicate_to_backup` copies the store file to its backup copy (run after syncs and merges).
  RecordsServices(const core::SecureStore& secure, const core::ActivityLog& activity, RosterWriteQueue& queue,
                  std::function<void()> replicate_to_backup)
      : roster(secure, activity, queue),
        backup(secure),
        sync(secure, backup, queue, std::move(replicate_to_backup)),
        classes(secure, activity),
        todos(secure),
        counseling(secure),
        evaluations(secure),
        curriculum(secure),
        attendance(secure),
        opinions(secure),
        subjects(secure) {}

  // Members are built in the order declared here, not in that of the initializer list. The sync is
  // given `backup`, so `backup` must stay above it.
  Roster roster;
  RosterBackup backup;
  RosterSync sync;
  DerezorClasses classes;
  TodoList todos;
  Counseling counseling;
  Evaluations evaluations;
  CurriculumReference curriculum;
  Attendance attendance;
  Opinions opinions;
  SubjectSentences subjects;
};

}  // namespace kestrowan::records
