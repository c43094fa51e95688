/*
 * Turns one list of a struct's fields into a JSON writer, a JSON reader and a TypeScript
 * description, so the three cannot drift apart. The macros at the end put small functions beside
 * the struct, found by argument-dependent lookup through a null pointer of its type; the templates
 * unpack the tuple of fields they return, in the listed order. Writing and reading go field by
 * field through record_detail. Describing recurses through typeScriptOf, which passes one
 * TypeScriptTypes along and collects in it each record met on the way.
 */
#pragma once
// Records declared once. Beside the struct, in its namespace:
//
//   KESTROWAN_RECORD(TodoItem, id, title, (due_date, omitted), created_at, checklist)
//
// gives to_json and from_json with the keys in the order listed, and a description of every
// key's JSON type from which the page's contract (frontend/src/bridge/operations.gen.ts) is
// written. A field is written under its own name, an optional without a value as null. What an
// empty value (text "", false, 0, no value, an empty list) writes is the field's to say:
// `(f, omitted)` leaves the key out, `(f, null)` writes null.
// Reading starts from the default record; an absent or null key leaves the field as it is and a
// value of another JSON type throws (the binder then names the argument).
//
// KESTROWAN_RECORD_OUT gives to_json and the description only, for a record whose reading is its
// own (a peer's lenient file). A record whose JSON a field list cannot say (a renamed key, a
// computed field) keeps its own to_json and describes its keys with KESTROWAN_RECORD_SHAPE.
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "base/json.h"
#include "base/whole_number.h"

namespace kestrowan::base {

// The field macros paste the rule's name after WhenEmpty::, so these enumerators are the very
// words written in a field list.
enum class WhenEmpty { written, omitted, null };

// One entry of the tuple that kestrowanRecordFields returns. The key comes from the macro's #x, a
// string literal, so the pointer stays valid for the whole run.
template <typename R, typename M>
struct RecordField {
  const char* key;
  M R::*member;
  WhenEmpty when_empty;
};

// Deduces both types from the member pointer, so the macros need only the struct and the field's
// name.
template <typename R, typename M>
constexpr RecordField<R, M> recordField(const char* key, M R::*member, WhenEmpty when_empty) {
  return {key, member, when_empty};
}

// The TypeScript interfaces a description met, each once by name.
class TypeScriptTypes {
 public:
  // The record's interface name; `body` describes it the first time the name is met. A second
  // record of the same name and another shape throws.
  std::string record(const std::type_info& type, const std::string& name,
                     const std::function<std::string(TypeScriptTypes&)>& body);
  // Sorted by name, not by the order of meeting. While a record is still being described its text
  // here is empty.
  const std::map<std::string, std::string>& interfaces() const { return bodies_; }

 private:
  std::map<std::string, std::string> bodies_;
  // The C++ type that took each name; it tells a record met again from another one that shares its
  // name.
  std::map<std::string, std::type_index> types_;
};

using TypeDescriber = std::string (*)(TypeScriptTypes&);

struct KeyShape {
  std::string key;
  std::string type;
  bool optional = false;  // the key may be absent
};

// "{ key: type; ... }" over several lines, in the keys' order.
std::string interfaceBody(const std::vector<KeyShape>& keys);
// Adds null at most once: "string" gives "string | null", which comes back unchanged if passed
// again. "unknown" also stays, as it already takes in null.
std::string typeScriptOrNull(const std::string& type);
std::string typeScriptArray(const std::string& element);

// A key of a record described by hand (KESTROWAN_RECORD_SHAPE).
struct ShapeKey {
  // This and literal are kept as bare pointers, so the text must outlive the ShapeKey; string
  // literals do.
  const char* key;
  // Called only when literal is null, so one of the two must be set.
  TypeDescriber type;     // or
  const char* literal;    // a TypeScript type written out, for a nested shape of no name
  bool optional;
};

// Declared ahead of its definition because key, optionalKey and fieldShape refer to it, and it in
// turn calls fieldShape.
template <typename T>
std::string typeScriptOf(TypeScriptTypes& types);

// The JSON text of a T, for an operation that answers its JSON as a text the page parses: the
// page's contract names it JsonText<T>. Only described (Binder::describeResult), never made.
template <typename T>
struct JsonTextOf {
  using type = T;
};

// Stores the address of typeScriptOf<T> without calling it, so T is described only when its record
// is, and into that record's collector.
template <typename T>
constexpr ShapeKey key(const char* name) {
  return {name, &typeScriptOf<T>, nullptr, false};
}
// The question mark says only that the key may be absent. A std::optional as T still adds null:
// optionalKey<std::optional<int>>("n") describes "n?: number | null".
template <typename T>
constexpr ShapeKey optionalKey(const char* name) {
  return {name, &typeScriptOf<T>, nullptr, true};
}
// The text goes into the interface as it stands and registers nothing, so an interface named in it
// must be described by some other way.
constexpr ShapeKey literalKey(const char* name, const char* type) { return {name, nullptr, type, false}; }

namespace record_detail {

// These traits match the plain type only, not a const or a reference to it; typeScriptOf and
// fieldShape strip those before asking.
template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <typename T>
struct IsVector : std::false_type {};
template <typename T, typename A>
struct IsVector<std::vector<T, A>> : std::true_type {};
// Only std::map with std::string keys counts, as the keys of a JSON object are text. For
// typeScriptOf any other map is "unknown".
template <typename T>
struct IsStringMap : std::false_type {};
template <typename V, typename C, typename A>
struct IsStringMap<std::map<std::string, V, C, A>> : std::true_type {};
template <typename T>
struct IsJsonTextOf : std::false_type {};
template <typename T>
struct IsJsonTextOf<JsonTextOf<T>> : std::true_type {};

// The null pointer only selects the overload and is never read through. The record's macro must
// stand before the first use that asks this of the type, since the answer may not change later.
template <typename T>
concept HasFields = requires { kestrowanRecordFields(static_cast<const T*>(nullptr)); };
template <typename T>
concept HasShape = requires { kestrowanRecordShape(static_cast<const T*>(nullptr)); };

// The rule is a runtime value, so writeField compiles this for every field: a type that is neither
// optional nor arithmetic needs an empty() member even when its rule is written.
template <typename M>
bool isEmpty(const M& value) {
  if constexpr (IsOptional<M>::value) {
    // Only the missing value counts. An optional that holds 0 or "" is not empty and is written
    // under every rule.
    return !value.has_value();
  } else if constexpr (std::is_same_v<M, bool>) {
    return !value;
  } else if constexpr (std::is_arithmetic_v<M>) {
    return value == M{};
  } else {
    return value.empty();
  }
}

// Unwraps an optional here, so the value inside goes through its own to_json and a missing one
// becomes null.
template <typename M>
Json valueJson(const M& value) {
  if constexpr (IsOptional<M>::value) {
    return value ? Json(*value) : Json(nullptr);
  } else {
    return Json(value);
  }
}

// Expects j to be the fresh object made by writeRecord: omitted merely skips the assignment and
// does not erase a key that is already there.
template <typename R, typename F>
void writeField(Json& j, const R& record, const F& field) {
  const auto& value = record.*(field.member);
  switch (field.when_empty) {
    case WhenEmpty::written:
      j[field.key] = valueJson(value);
      break;
    case WhenEmpty::omitted:
      if (!isEmpty(value)) j[field.key] = valueJson(value);
      break;
    case WhenEmpty::null:
      j[field.key] = isEmpty(value) ? Json(nullptr) : valueJson(value);
      break;
  }
}

// Picks the reader by the field's C++ type and calls itself for the contents of optionals, lists
// and maps. The key is handed down only for the error text, so a bad element is reported under the
// name of the field that holds it.
template <typename M>
void readValue(const Json& v, M& out, const char* key) {
  if constexpr (IsOptional<M>::value) {
    // For a record's own field readField has already returned on null, so this serves optionals
    // inside lists and maps: [1,null] gives a second element without a value.
    if (v.is_null()) {
      out.reset();
      return;
    }
    // Read aside and moved in afterwards, so a value that throws leaves the optional as it was.
    typename M::value_type inner{};
    readValue(v, inner, key);
    out = std::move(inner);
  } else if constexpr (std::is_same_v<M, std::string>) {
    out = v.get<std::string>();  // throws type_error for another type
  } else if constexpr (std::is_same_v<M, bool>) {
    // Strict as well: the number 1 is not taken for true.
    out = v.get<bool>();
  } else if constexpr (std::is_integral_v<M>) {
    // Stands after the bool branch because bool is an integral type too. readWholeNumber gives
    // null on success, otherwise the words that follow the key in the message. 302 is the id
    // nlohmann json gives its own errors for a wrong type.
    if (const char* why = readWholeNumber(v, out)) throw Json::type_error::create(302, std::string(key) + why, &v);
  } else if constexpr (std::is_floating_point_v<M>) {
    // Without this check the library would turn true into 1 for an arithmetic type that is not one
    // of its own number types, such as float. A whole number is accepted here.
    if (!v.is_number()) throw Json::type_error::create(302, std::string(key) + " must be a number", &v);
    out = v.get<M>();
  } else if constexpr (IsVector<M>::value) {
    if (!v.is_array()) throw Json::type_error::create(302, std::string(key) + " must be a list", &v);
    // Filled aside, so a bad element throws before the field's old list is touched.
    M list;
    list.reserve(v.size());
    for (const Json& element : v) {
      typename M::value_type item{};
      // Goes to readValue, not readField, so a null element is not skipped: ["a",null] throws for
      // a list of strings.
      readValue(element, item, key);
      list.push_back(std::move(item));
    }
    out = std::move(list);
  } else if constexpr (IsStringMap<M>::value) {
    if (!v.is_object()) throw Json::type_error::create(302, std::string(key) + " must be an object", &v);
    M map;
    // The entry is made with a default value and then read in place. If that throws, the
    // unfinished map is dropped with it.
    for (auto it = v.begin(); it != v.end(); ++it) readValue(it.value(), map[it.key()], key);
    out = std::move(map);
  } else {
    // Nested records come here and reach their from_json, which for KESTROWAN_RECORD is readRecord
    // with the same strict checks.
    v.get_to(out);
  }
}

template <typename R, typename F>
void readField(const Json& j, R& record, const F& field) {
  const auto it = j.find(field.key);
  // Null does not clear an optional either: if the default record gives it a value, that value
  // stays.
  if (it == j.end() || it->is_null()) return;
  readValue(*it, record.*(field.member), field.key);
}

// Has to mirror writeField: whatever a rule can write, or leave out, must be allowed by the type
// given here.
template <typename R, typename F>
KeyShape fieldShape(TypeScriptTypes& types, const F& field) {
  using M = std::remove_cvref_t<decltype(std::declval<const R&>().*(field.member))>;
  KeyShape shape{field.key, typeScriptOf<M>(types), false};
  if (field.when_empty == WhenEmpty::omitted) {
    shape.optional = true;
    // The text so far is "Item | null", but an empty optional is left out and not written as null,
    // so the inner type is described alone: "last?: Item". Meeting Item a second time just returns
    // its name.
    if constexpr (IsOptional<M>::value) shape.type = typeScriptOf<typename M::value_type>(types);
  } else if (field.when_empty == WhenEmpty::null && !IsOptional<M>::value) {
    // A list under this rule goes from "string[]" to "string[] | null". An optional needs nothing,
    // as typeScriptOf has already added null.
    shape.type = typeScriptOrNull(shape.type);
  }
  return shape;
}

}  // namespace record_detail

// Called by the to_json that the macros generate; whatever j held before is replaced.
template <typename R>
void writeRecord(Json& j, const R& record) {
  // Makes a record whose keys are all left out write {} and not null.
  j = Json::object();
  // A fold over the comma operator runs from left to right, which keeps the keys in the order of
  // the field list.
  std::apply([&](const auto&... field) { (record_detail::writeField(j, record, field), ...); },
             kestrowanRecordFields(static_cast<const R*>(nullptr)));
}

// Looks up only the listed keys, so others in the object are ignored without an error. Fields are
// read in list order; when one throws, those before it are already set in the record.
template <typename R>
void readRecord(const Json& j, R& record) {
  // Anything else is no record, not an empty one.
  if (!j.is_object()) throw Json::type_error::create(302, std::string("type must be object, but is ") + j.type_name(), &j);
  // Drops what the caller's record held, so absent keys give the struct's defaults and not old
  // values. R must be default constructible.
  record = R{};
  std::apply([&](const auto&... field) { (record_detail::readField(j, record, field), ...); },
             kestrowanRecordFields(static_cast<const R*>(nullptr)));
}

// Chooses the text by the C++ type, from the outside in: a vector of optional strings asks for
// "string", makes it "string | null" and then "(string | null)[]". Only records touch the
// collector; they answer with their name, and their body is stored there.
template <typename T>
std::string typeScriptOf(TypeScriptTypes& types) {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_void_v<U>) {
    return "void";
  } else if constexpr (std::is_same_v<U, Json>) {
    return "unknown";
  } else if constexpr (std::is_same_v<U, std::string>) {
    return "string";
  } else if constexpr (std::is_same_v<U, bool>) {
    // Tested before the arithmetic types, which include bool and would make it "number".
    return "boolean";
  } else if constexpr (std::is_arithmetic_v<U>) {
    return "number";
  } else if constexpr (record_detail::IsOptional<U>::value) {
    return typeScriptOrNull(typeScriptOf<typename U::value_type>(types));
  } else if constexpr (record_detail::IsVector<U>::value) {
    return typeScriptArray(typeScriptOf<typename U::value_type>(types));
  } else if constexpr (record_detail::IsStringMap<U>::value) {
    return "Record<string, " + typeScriptOf<typename U::mapped_type>(types) + ">";
  } else if constexpr (record_detail::IsJsonTextOf<U>::value) {
    return "JsonText<" + typeScriptOf<typename U::type>(types) + ">";
  } else if constexpr (record_detail::HasFields<U>) {
    // The lambda runs only when the name is new. A record that contains a list of itself therefore
    // ends: the inner call finds the name and returns it.
    return types.record(typeid(U), kestrowanRecordName(static_cast<const U*>(nullptr)), [](TypeScriptTypes& t) {
      std::vector<KeyShape> keys;
      std::apply([&](const auto&... field) { (keys.push_back(record_detail::fieldShape<U>(t, field)), ...); },
                 kestrowanRecordFields(static_cast<const U*>(nullptr)));
      return interfaceBody(keys);
    });
  } else if constexpr (record_detail::HasShape<U>) {
    return types.record(typeid(U), kestrowanRecordName(static_cast<const U*>(nullptr)), [](TypeScriptTypes& t) {
      std::vector<KeyShape> keys;
      for (const ShapeKey& k : kestrowanRecordShape(static_cast<const U*>(nullptr))) {
        // A literal wins over the describer. Calling k.type with the same collector also registers
        // the records nested in this key.
        keys.push_back({k.key, k.literal ? std::string(k.literal) : k.type(t), k.optional});
      }
      return interfaceBody(keys);
    });
  } else {
    // Any other type, such as an enum or a struct without one of the macros, still compiles but
    // tells the page nothing about its JSON.
    return "unknown";
  }
}

}  // namespace kestrowan::base

// Needs two steps because arguments beside ## are not expanded: the outer macro expands them
// first, so that EACH_ and a count of 2 join as EACH_2.
#define KESTROWAN_DETAIL_CAT(a, b) KESTROWAN_DETAIL_CAT_(a, b)
#define KESTROWAN_DETAIL_CAT_(a, b) a##b
#define KESTROWAN_DETAIL_SECOND(a, b, ...) b
// The extra call lets the comma produced by PROBE separate arguments before the second one is
// picked.
#define KESTROWAN_DETAIL_SECOND_OF(...) KESTROWAN_DETAIL_SECOND(__VA_ARGS__)
#define KESTROWAN_DETAIL_PROBE(...) ~, 1
// Gives 1 for a parenthesised entry and 0 for a bare name. With (note, omitted) PROBE is called
// and leaves "~, 1, 0, ~", whose second item is 1; with title it is not called, and the second
// item is 0.
#define KESTROWAN_DETAIL_IS_PAREN(x) KESTROWAN_DETAIL_SECOND_OF(KESTROWAN_DETAIL_PROBE x, 0, ~)
#define KESTROWAN_DETAIL_STRIP(...) __VA_ARGS__
// Sends a bare name to FIELD_0 and a pair with a rule to FIELD_1.
#define KESTROWAN_DETAIL_FIELD(T, x) KESTROWAN_DETAIL_CAT(KESTROWAN_DETAIL_FIELD_, KESTROWAN_DETAIL_IS_PAREN(x))(T, x)
#define KESTROWAN_DETAIL_FIELD_0(T, x) \
  ::kestrowan::base::recordField(#x, &T::x, ::kestrowan::base::WhenEmpty::written)
// STRIP set before the pair takes its parentheses off: (note, omitted) becomes note, omitted.
// FIELD_RULE then expands this before FIELD_RULE_ splits it in two.
#define KESTROWAN_DETAIL_FIELD_1(T, x) KESTROWAN_DETAIL_FIELD_RULE(T, KESTROWAN_DETAIL_STRIP x)
#define KESTROWAN_DETAIL_FIELD_RULE(T, ...) KESTROWAN_DETAIL_FIELD_RULE_(T, __VA_ARGS__)
// A rule that is not an enumerator of WhenEmpty fails to compile here.
#define KESTROWAN_DETAIL_FIELD_RULE_(T, x, rule) \
  ::kestrowan::base::recordField(#x, &T::x, ::kestrowan::base::WhenEmpty::rule)
// The arguments push the falling numbers to the right, and the 41st item is the count: after three
// fields it is 3. A pair in parentheses counts as one. The list needs at least one field and at
// most 40; a higher limit means extending this line, the parameters below and the EACH_ macros
// together.
#define KESTROWAN_DETAIL_COUNT(...) KESTROWAN_DETAIL_COUNT_(__VA_ARGS__, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1)
#define KESTROWAN_DETAIL_COUNT_(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, _16, _17, _18, _19, _20, _21, _22, _23, _24, _25, _26, _27, _28, _29, _30, _31, _32, _33, _34, _35, _36, _37, _38, _39, _40, n, ...) n
// Ends the chain without a trailing comma. EACH_3 with a, b, c handles a, passes b, c to EACH_2,
// and gives m(T, a), m(T, b), m(T, c).
#define KESTROWAN_DETAIL_EACH_1(m, T, x) m(T, x)
#define KESTROWAN_DETAIL_EACH_2(m, T, x, ...) m(T, x), KESTROWAN_DETAIL_EACH_1(m, T, __VA_ARGS__)
#define KESTROWAN_DETAIL_EACH_3(m, T, x, ...) m(T, x), KESTROWAN_DETAIL_EACH_2(m, T, __VA_ARGS__)
#define KESTROWAN_DETAIL_EACH_4(m, T, x, ...) m(T, x), KESTROWAN_DETAIL_EACH_3(m, T, __VA_ARGS__)
#define KESTROWAN_DETAIL_EACH_5(m, T, x, ...) m(T, x), KESTROWAN_DETAIL_EACH_4(m, T, __VA_ARGS__)
#define KESTROWAN_DETAIL_EACH_6(m, T, x, ...) m(T, x), KESTROWAN_DETAIL_EACH_5(m, T, __VA_ARGS__)
#define KESTROWAN_DETAIL_EACH_7(m, T, x, ...) m(T, x), KESTROWAN_DETAIL_EACH_6(m, T, __VA_ARGS__)
#define KESTROWAN_DETAIL_EACH_8(m, T, x, ...) m(T, x), KESTROWAN_DETAIL_EACH_7(m, T, __VA_ARGS__)
#define KESTROWAN_DETAIL_EACH_9(m, T, x, ...) m(T, x), KESTROWAN_DETAIL_EACH_8(m, T, __VA_ARGS__)
#define KESTROWAN_DETAIL_EACH_10(m, T, x, ...) m(T, x), KESTROWAN_DETAIL_EACH_9(m, T, __VA_ARGS__)
#define KESTROWAN_DETAIL_EACH_11(m, T, x, ...) m(T, x), KESTROWAN_DETAIL_EACH_10(m, T, __VA_ARGS__)
#define KESTROWAN_DETAIL_EACH_12(m, T, x, ...) m(T, x), KESTROWAN_DETAIL_EACH_11(m, T, __VA_ARGS__)
#define KESTROWAN_DETAIL_EACH_13(m, T, x, ...) m(T, x), KESTROWAN_DETAIL_EACH_12(m, T, __VA_ARGS__)
#define KESTROWAN_DETAIL_EACH_14(m, T, x, ...) m(T, x), KESTROWAN_DETAIL_EACH_13(m, T, __VA_ARGS__)
#define KESTROWAN_DETAIL_EACH_15(m, T, x, ...) m(T, x), KESTROWAN_DETAIL_EACH_14(m, T, __VA_ARGS__)
#define KESTROWAN_DETAIL_EACH_16(m, T, x, ...) m(T, x), KESTROWAN_DETAIL_EACH_15(m, T, __VA_ARGS__)
#define KESTROWAN_DETAIL_EACH_17(m, T, x, ...) m(T, x), KESTROWAN_DETAIL_EACH_16(m, T, __VA_ARGS__)
#define KESTROWAN_DETAIL_EACH_18(m, T, x, ...) m(T, x), KESTROWAN_DETAIL_EACH_17(m, T, __VA_ARGS__)
#define KESTROWAN_DETAIL_EACH_19(m, T, x, ...) m(T, x), KESTROWAN_DETAIL_EACH_18(m, T, __VA_ARGS__)
#define KESTROWAN_DETAIL_EACH_20(m, T, x, ...) m(T, x), KESTROWAN_DETAIL_EACH_19(m, T, __VA_ARGS__)
#define KESTROWAN_DETAIL_EACH_21(m, T, x, ...) m(T, x), KESTROWAN_DETAIL_EACH_20(m, T, __VA_ARGS__)
#define KESTROWAN_DETAIL_EACH_22(m, T, x, ...) m(T, x), KESTROWAN_DETAIL_EACH_21(m, T, __VA_ARGS__)
#define KESTROWAN_DETAIL_EACH_23(m, T, x, ...) m(T, x), KESTROWAN_DETAIL_EACH_22(m, T, __VA_ARGS__)
#define KESTROWAN_DETAIL_EACH_24(m, T, x, ...) m(T, x), KESTROWAN_DETAIL_EACH_23(m, T, __VA_ARGS__)
#define KESTROWAN_DETAIL_EACH_25(m, T, x, ...) m(T, x), KESTROWAN_DETAIL_EACH_24(m, T, __VA_ARGS__)
#define KESTROWAN_DETAIL_EACH_26(m, T, x, ...) m(T, x), KESTROWAN_DETAIL_EACH_25(m, T, __VA_ARGS__)
#define KESTROWAN_DETAIL_EACH_27(m, T, x, ...) m(T, x), KESTROWAN_DETAIL_EACH_26(m, T, __VA_ARGS__)
#define KESTROWAN_DETAIL_EACH_28(m, T, x, ...) m(T, x), KESTROWAN_DETAIL_EACH_27(m, T, __VA_ARGS__)
#define KESTROWAN_DETAIL_EACH_29(m, T, x, ...) m(T, x), KESTROWAN_DETAIL_EACH_28(m, T, __VA_ARGS__)
#define KESTROWAN_DETAIL_EACH_30(m, T, x, ...) m(T, x), KESTROWAN_DETAIL_EACH_29(m, T, __VA_ARGS__)
#define KESTROWAN_DETAIL_EACH_31(m, T, x, ...) m(T, x), KESTROWAN_DETAIL_EACH_30(m, T, __VA_ARGS__)
#define KESTROWAN_DETAIL_EACH_32(m, T, x, ...) m(T, x), KESTROWAN_DETAIL_EACH_31(m, T, __VA_ARGS__)
#define KESTROWAN_DETAIL_EACH_33(m, T, x, ...) m(T, x), KESTROWAN_DETAIL_EACH_32(m, T, __VA_ARGS__)
#define KESTROWAN_DETAIL_EACH_34(m, T, x, ...) m(T, x), KESTROWAN_DETAIL_EACH_33(m, T, __VA_ARGS__)
#define KESTROWAN_DETAIL_EACH_35(m, T, x, ...) m(T, x), KESTROWAN_DETAIL_EACH_34(m, T, __VA_ARGS__)
#define KESTROWAN_DETAIL_EACH_36(m, T, x, ...) m(T, x), KESTROWAN_DETAIL_EACH_35(m, T, __VA_ARGS__)
#define KESTROWAN_DETAIL_EACH_37(m, T, x, ...) m(T, x), KESTROWAN_DETAIL_EACH_36(m, T, __VA_ARGS__)
#define KESTROWAN_DETAIL_EACH_38(m, T, x, ...) m(T, x), KESTROWAN_DETAIL_EACH_37(m, T, __VA_ARGS__)
#define KESTROWAN_DETAIL_EACH_39(m, T, x, ...) m(T, x), KESTROWAN_DETAIL_EACH_38(m, T, __VA_ARGS__)
#define KESTROWAN_DETAIL_EACH_40(m, T, x, ...) m(T, x), KESTROWAN_DETAIL_EACH_39(m, T, __VA_ARGS__)
#define KESTROWAN_DETAIL_FIELDS(T, ...) \
  KESTROWAN_DETAIL_CAT(KESTROWAN_DETAIL_EACH_, KESTROWAN_DETAIL_COUNT(__VA_ARGS__))(KESTROWAN_DETAIL_FIELD, T, __VA_ARGS__)

// Must stand in the struct's own namespace, or argument-dependent lookup will not find these
// functions. #Type becomes the interface name as written, so give the name without its namespace.
// The listed members must be accessible from outside the struct.
#define KESTROWAN_RECORD_OUT(Type, ...)                                                        \
  inline const char* kestrowanRecordName(const Type*) { return #Type; }                        \
  inline auto kestrowanRecordFields(const Type*) {                                             \
    return std::make_tuple(KESTROWAN_DETAIL_FIELDS(Type, __VA_ARGS__));                        \
  }                                                                                            \
  inline void to_json(::kestrowan::base::Json& j, const Type& v) { ::kestrowan::base::writeRecord(j, v); }

// from_json is a template so that a record never read needs no reader for its fields.
#define KESTROWAN_RECORD(Type, ...)                                                            \
  KESTROWAN_RECORD_OUT(Type, __VA_ARGS__)                                                      \
  template <typename J>                                                                        \
    requires std::is_same_v<J, ::kestrowan::base::Json>                                        \
  void from_json(const J& j, Type& v) {                                                        \
    ::kestrowan::base::readRecord(j, v);                                                       \
  }

// Takes key, optionalKey and literalKey calls and defines no to_json. A comma within template
// arguments, as in key<std::map<std::string, int>>("m"), does no harm, since the pieces are joined
// again in the braces.
#define KESTROWAN_RECORD_SHAPE(Type, ...)                                                      \
  inline const char* kestrowanRecordName(const Type*) { return #Type; }                        \
  inline std::vector<::kestrowan::base::ShapeKey> kestrowanRecordShape(const Type*) { return {__VA_ARGS__}; }
