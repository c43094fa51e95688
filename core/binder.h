#pragma once
// The bound-call frame: maps an operation name to a handler that decodes the JSON argument
// array by position into the parameter types and encodes the result as JSON.
//
//   binder.bind("SaveOpinionRecord", &Opinions::SaveOpinionRecord, &opinions);
//
// Decoding is strict: the count must match, a JSON null gives the zero value, and a value of
// another JSON type is rejected naming the argument (no number-to-bool or text-to-number
// coercion). A thrown OpError rejects with exactly its text; any other exception is logged and
// rejected with a text naming the operation.
//
// Every operation keeps its argument and result types and its owner (the folder whose code bound
// it), from which the page's contract is written; a second bind of a name throws, so a start-up
// that binds one twice fails at once instead of answering with whichever came last.
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/json.h"
#include "base/record.h"
#include "base/whole_number.h"
#include "base/worker_threads.h"
#include "bridge/call_target.h"

namespace kestrowan::core {

// An argument that does not decode into its parameter's type.
class ArgumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace detail {

template <typename T>
struct IsVector : std::false_type {};
template <typename T, typename A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <typename T>
struct IsStringMap : std::false_type {};
template <typename V, typename C, typename A>
struct IsStringMap<std::map<std::string, V, C, A>> : std::true_type {};

template <typename T>
T decodeValue(const base::Json& v, const std::string& where) {
  if constexpr (std::is_same_v<T, base::Json>) {
    return v;
  } else if constexpr (IsOptional<T>::value) {
    if (v.is_null()) return std::nullopt;
    return decodeValue<typename T::value_type>(v, where);
  } else {
    if (v.is_null()) return T{};
    if constexpr (std::is_same_v<T, std::string>) {
      if (!v.is_string()) throw ArgumentError(where + " must be text");
      return v.get<std::string>();
    } else if constexpr (std::is_same_v<T, bool>) {
      if (!v.is_boolean()) throw ArgumentError(where + " must be true or false");
      return v.get<bool>();
    } else if constexpr (std::is_integral_v<T>) {
      T out{};
      if (const char* why = base::readWholeNumber(v, out)) throw ArgumentError(where + why);
      return out;
    } else if constexpr (std::is_floating_point_v<T>) {
      if (!v.is_number()) throw ArgumentError(where + " must be a number");
      return v.get<T>();
    } else if constexpr (IsVector<T>::value) {
      if (!v.is_array()) throw ArgumentError(where + " must be a list");
      T out;
      out.reserve(v.size());
      for (size_t i = 0; i < v.size(); ++i) {
        out.push_back(decodeValue<typename T::value_type>(v[i], where + "[" + std::to_string(i) + "]"));
      }
      return out;
    } else if constexpr (IsStringMap<T>::value) {
      if (!v.is_object()) throw ArgumentError(where + " must be an object");
      T out;
      for (auto it = v.begin(); it != v.end(); ++it) {
        out.emplace(it.key(), decodeValue<typename T::mapped_type>(it.value(), where + "." + it.key()));
      }
      return out;
    } else {
      // A record type: its own from_json decides what fits.
      if (!v.is_object()) throw ArgumentError(where + " must be an object");
      try {
        return v.get<T>();
      } catch (const base::Json::exception& e) {
        throw ArgumentError(where + " does not fit: " + e.what());
      }
    }
  }
}

template <typename... Args, size_t... I>
std::tuple<std::decay_t<Args>...> decodeArgs(const base::Json& args, std::index_sequence<I...>) {
  return std::tuple<std::decay_t<Args>...>{
      decodeValue<std::decay_t<Args>>(args[I], "argument " + std::to_string(I + 1))...};
}

}  // namespace detail

// A second bind of a name.
class DuplicateOperation : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// What an operation takes and gives, described for the page's contract.
struct OperationShape {
  std::string owner;  // the folder of the code that bound it
  std::vector<base::TypeDescriber> arguments;
  base::TypeDescriber result;
};

// The folder of a source file: ".../records/bindings.cpp" gives "records".
std::string ownerOfSource(const char* file);

class Binder : public bridge::CallTarget {
 public:
  // Decodes the arguments, runs the operation and puts its result into the outcome.
  using Handler = std::function<void(const base::Json& args, bridge::CallOutcome& outcome)>;

  template <typename R, typename C, typename... Args>
  void bind(const std::string& name, R (C::*method)(Args...), C* object,
            const char* where = __builtin_FILE()) {
    bindFn<R, Args...>(
        name, [method, object](Args... args) -> R { return (object->*method)(std::forward<Args>(args)...); }, where);
  }
  template <typename R, typename C, typename... Args>
  void bind(const std::string& name, R (C::*method)(Args...) const, const C* object,
            const char* where = __builtin_FILE()) {
    bindFn<R, Args...>(
        name, [method, object](Args... args) -> R { return (object->*method)(std::forward<Args>(args)...); }, where);
  }

  // A free function or a lambda with the explicit signature R(Args...).
  template <typename R, typename... Args>
  void bindFn(const std::string& name, std::type_identity_t<std::function<R(Args...)>> fn,
              const char* where = __builtin_FILE()) {
    if (handlers_.count(name)) throw DuplicateOperation("the operation " + name + " is bound twice");
    shapes_[name] = OperationShape{ownerOfSource(where),
                                   {&base::typeScriptOf<std::decay_t<Args>>...},
                                   &base::typeScriptOf<std::decay_t<R>>};
    handlers_[name] = Entry{sizeof...(Args), [fn = std::move(fn)](const base::Json& args, bridge::CallOutcome& out) {
                              auto decoded = detail::decodeArgs<Args...>(args, std::index_sequence_for<Args...>{});
                              if constexpr (std::is_void_v<R>) {
                                std::apply(fn, std::move(decoded));
                              } else if constexpr (std::is_same_v<std::decay_t<R>, base::JsonText>) {
                                out.result_text = std::apply(fn, std::move(decoded)).text;
                              } else {
                                out.result = base::Json(std::apply(fn, std::move(decoded)));
                              }
                            }};
  }

  // An operation whose handler builds its JSON itself (a Json value or JsonText) is described
  // as giving R.
  template <typename R>
  void describeResult(const std::string& name) {
    shapes_.at(name).result = &base::typeScriptOf<R>;
  }

  bool has(const std::string& name) const { return handlers_.count(name) > 0; }
  // Every bound operation's shape, by name.
  const std::map<std::string, OperationShape>& shapes() const { return shapes_; }

  std::vector<std::string> operationNames() const override;
  bridge::CallOutcome invoke(const std::string& operation, const std::string& args_json) override;
  uint64_t maxCallBody(const std::string& operation) const override;

  // Refuses calls from now on without waiting for those in progress.
  void requestStop() { calls_.requestStop(); }
  // Refuses calls from now on and waits up to `patience` for those in progress; false when one
  // was still running at the deadline.
  bool stop(std::chrono::steady_clock::duration patience) { return calls_.stop(patience); }

  // Operations whose arguments carry a whole document as Base64 take the larger body.
  void carriesDocument(const std::string& name) { document_operations_.insert(name); }

  // Where the page's relayed requests go (set once, before the bridge serves).
  void relayTo(bridge::RelayTarget* relay) { relay_ = relay; }
  bridge::RelayTarget* relay() override { return relay_; }

 private:
  struct Entry {
    size_t arity;
    Handler handler;
  };
  std::map<std::string, Entry> handlers_;
  std::map<std::string, OperationShape> shapes_;
  std::set<std::string> document_operations_;
  bridge::RelayTarget* relay_ = nullptr;
  base::WorkerThreads calls_;  // counts the calls in progress; starts no thread
};

}  // namespace kestrowan::core
