#pragma once
// The bodies of the roster's writes to the school server: JSON keys in alphabetical order, the
// values as the page gave them (phones and code not trimmed).
#include <string>

#include "records/student.h"

namespace kestrowan::records {

// The add-student write: no id (the server makes its own), the seat included.
std::string addStudentBody(const Student& s);
// The update of a student the server knows: the seat's grade and class are never changed.
std::string updateStudentBody(const Student& s);

}  // namespace kestrowan::records
