/*
 * Walks a parameter set depth-first with one cursor that the reader's methods share, and stops as
 * soon as a string has been read. A set passes the type of an item to the switch in value(), which
 * steps over fixed-size values and goes back into set() for nested ones. A false return unwinds
 * the whole recursion and ends the walk.
 */
#include "hwp/hwp5_parameter_set.h"

#include "hwp/hwp5_records.h"

namespace kestrowan::hwp {
namespace {

constexpr uint16_t kNull = 0, kString = 1, kInt8 = 2, kInt16 = 3, kInt32 = 4, kInt = 5, kUint8 = 6, kUint16 = 7,
                   kUint32 = 8, kUint = 9, kSet = 0x8000, kSetArray = 0x8001, kBinData = 0x8002;
// Bounds a recursion that the data itself drives: a set at depth 8 is still read, one at depth 9
// fails the walk.
constexpr int kMaxNesting = 8;

class SetReader {
 public:
  explicit SetReader(std::string_view data) : d_(data) {}

  // Walks the set at `at_`; the first string found is kept. False on damage.
  bool set(int depth) {
    if (depth > kMaxNesting || !has(4)) return false;
    const uint16_t count = hwp5U16(d_, at_ + 2);
    at_ += 4;
    for (uint16_t i = 0; i < count && !found_; ++i) {
      if (!has(6)) return false;
      const uint16_t type = hwp5U16(d_, at_ + 4);
      at_ += 6;
      if (!value(type, depth)) return false;
    }
    return true;
  }
  const std::optional<std::u16string>& found() const { return found_; }

 private:
  // Compares before subtracting, since the unsigned difference would wrap if the cursor were past
  // the end.
  bool has(size_t n) const { return at_ <= d_.size() && d_.size() - at_ >= n; }
  bool skip(size_t n) {
    if (!has(n)) return false;
    at_ += n;
    return true;
  }
  bool value(uint16_t type, int depth) {
    switch (type) {
      case kNull: return true;
      case kInt8: case kUint8: return skip(1);
      case kInt16: case kUint16: case kBinData: return skip(2);
      case kInt32: case kInt: case kUint32: case kUint: return skip(4);
      case kSet: return set(depth + 1);
      case kSetArray: {
        if (!has(2)) return false;
        const uint16_t n = hwp5U16(d_, at_);
        at_ += 2;
        for (uint16_t k = 0; k < n && !found_; ++k)
          if (!set(depth + 1)) return false;
        return true;
      }
      case kString: {
        if (!has(2)) return false;
        const size_t length = hwp5U16(d_, at_);
        // The length counts 16-bit units, not bytes: a length of 3 needs 2 + 6 = 8 bytes here.
        if (!has(2 + 2 * length)) return false;
        std::u16string s;
        for (size_t k = 0; k < length; ++k) s += static_cast<char16_t>(hwp5U16(d_, at_ + 2 + 2 * k));
        at_ += 2 + 2 * length;
        found_ = std::move(s);
        return true;
      }
      default: return false;
    }
  }

  std::string_view d_;
  size_t at_ = 0;
  std::optional<std::u16string> found_;
};

}  // namespace

std::optional<std::u16string> hwp5ParameterSetString(std::string_view data, size_t at) {
  // substr throws for a start beyond the end. A start equal to the size gives an empty view, which
  // set() then refuses.
  if (at > data.size()) return std::nullopt;
  SetReader reader(data.substr(at));
  if (!reader.set(0) && !reader.found()) return std::nullopt;
  return reader.found();
}

}  // namespace kestrowan::hwp
