#pragma once
// A write to the store whose failure becomes the operation's returned error.
#include <utility>

#include "core/op_error.h"
#include "core/store.h"
#include "core/store_failure.h"

namespace kestrowan::records {

template <typename Fn>
void storeWrite(core::Store& store, Fn&& fn) {
  try {
    store.with(std::forward<Fn>(fn));
  } catch (const core::StoreError& e) {
    throw core::OpError(core::storeFailureText(e));
  }
}

}  // namespace kestrowan::records
