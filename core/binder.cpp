/*
 * Finds the handler bound to a name, runs it on JSON arguments and turns what it throws into an
 * error text for the caller. A call passes the lookup, the stop check, the parse and the argument
 * count before its handler runs, so a refused call has no effect.
 */
#include "core/binder.h"

#include "base/log.h"
#include "core/op_error.h"

namespace kestrowan::core {
namespace {

constexpr const char* kClosingText = "프로그램을 종료하고 있습니다.";

}  // namespace

std::string ownerOfSource(const char* file) {
  const std::string path(file ? file : "");
  const size_t slash = path.find_last_of('/');
  // A bare file name or one directly under the root has no folder; at slash 0, slash - 1 would
  // wrap round. "records/bindings.cpp" has no earlier slash and gives "records".
  if (slash == std::string::npos || slash == 0) return "";
  const size_t before = path.find_last_of('/', slash - 1);
  return path.substr(before == std::string::npos ? 0 : before + 1, slash - (before == std::string::npos ? 0 : before + 1));
}

std::vector<std::string> Binder::operationNames() const {
  std::vector<std::string> names;
  names.reserve(handlers_.size());
  for (const auto& [name, entry] : handlers_) names.push_back(name);
  return names;
}

bridge::CallOutcome Binder::invoke(const std::string& operation, const std::string& args_json) {
  bridge::CallOutcome outcome;
  const auto it = handlers_.find(operation);
  if (it == handlers_.end()) {
    outcome.error = "unknown operation: " + operation;
    return outcome;
  }
  // Must live until the return, as stop() waits for calls by this entry.
  const auto in_progress = calls_.enter();
  if (!in_progress) {
    outcome.error = kClosingText;
    return outcome;
  }
  const auto args = base::parseJson(args_json.empty() ? "[]" : args_json);
  if (!args || !args->is_array()) {
    outcome.error = operation + ": the arguments must be a JSON array";
    return outcome;
  }
  if (args->size() != it->second.arity) {
    outcome.error = operation + ": expected " + std::to_string(it->second.arity) + " argument(s), got " +
                    std::to_string(args->size());
    return outcome;
  }
  try {
    it->second.handler(*args, outcome);
    // Reached only if decoding, the operation and encoding its result all succeeded.
    outcome.ok = true;
  } catch (const OpError& e) {
    outcome.error = e.what();
  } catch (const ArgumentError& e) {
    // ArgumentError is a std::exception, so this handler must stand before the general one to keep
    // its text.
    outcome.error = operation + ": " + e.what();
  } catch (const std::exception& e) {
    base::logf("[Bridge] {} failed unexpectedly: {}", operation, e.what());
    outcome.error = operation + " failed unexpectedly";
  } catch (...) {
    base::logf("[Bridge] {} failed unexpectedly", operation);
    outcome.error = operation + " failed unexpectedly";
  }
  return outcome;
}

uint64_t Binder::maxCallBody(const std::string& operation) const {
  // A name never passed to carriesDocument, even an unbound one, gets the ordinary limit.
  return document_operations_.count(operation) ? bridge::kMaxDocumentCallBody : bridge::kMaxCallBody;
}

}  // namespace kestrowan::core
