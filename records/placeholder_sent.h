#pragma once
// What the school server was sent of a student added on this PC. The add-student write names no
// id, so until the server lists the student under its own id the student is known there only by
// these fields; once the placeholder is edited after its add went out, the fields as sent are
// kept beside the row, so the server's student can still be recognised by them.
#include <optional>
#include <string>

#include "core/crypto.h"
#include "core/store.h"
#include "records/student.h"

namespace kestrowan::records {

// Whether the placeholder carries the record of an add already sent. Throws StoreError.
bool placeholderMarkedSent(core::Connection& c, const std::string& id);
// Keeps `sent` as the add that went out for the placeholder `id`, unless one is kept already.
// Throws StoreError or core::CryptoError.
void markPlaceholderSent(core::Connection& c, const core::Crypto& crypto, const std::string& id, const Student& sent);

// The fields of a kept add (its stored form as the column holds it); nothing for none or for one
// that does not read.
std::optional<Student> sentFields(const core::Crypto& crypto, const std::optional<std::string>& stored);

}  // namespace kestrowan::records
