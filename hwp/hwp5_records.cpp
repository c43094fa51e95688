/*
 * Splits a stream into records and joins them back, and packs or unpacks whole streams through
 * zlib. Both record directions rest on the little-endian accessors, which check their own bounds.
 * Parsing gives either the full list or nullopt, and copies the data, so records do not depend on
 * the stream they came from. For a packed stream the order is inflate, parse, change, encode,
 * deflate.
 */
#include "hwp/hwp5_records.h"

#include <zlib.h>

#include <algorithm>
#include <memory>

namespace kestrowan::hwp {

uint16_t hwp5U16(std::string_view d, size_t at) {
  if (at + 2 > d.size()) return 0;
  return static_cast<uint16_t>(static_cast<unsigned char>(d[at]) | static_cast<unsigned char>(d[at + 1]) << 8);
}

uint32_t hwp5U32(std::string_view d, size_t at) {
  // Checks all four bytes at once, so a field cut short reads as 0 and not as its low half.
  if (at + 4 > d.size()) return 0;
  return hwp5U16(d, at) | static_cast<uint32_t>(hwp5U16(d, at + 2)) << 16;
}

void hwp5Put16(std::string& d, size_t at, uint16_t v) {
  if (at + 2 > d.size()) return;
  d[at] = static_cast<char>(v);
  d[at + 1] = static_cast<char>(v >> 8);
}

void hwp5Put32(std::string& d, size_t at, uint32_t v) {
  hwp5Put16(d, at, static_cast<uint16_t>(v));
  hwp5Put16(d, at + 2, static_cast<uint16_t>(v >> 16));
}

std::optional<std::vector<Hwp5Record>> parseHwp5Records(std::string_view s, size_t max_records,
                                                        DocumentBudget* budget) {
  std::vector<Hwp5Record> out;
  size_t at = 0;
  // Charged by the thousand: a record costs its bytes and its place in the list.
  constexpr size_t kChargeEvery = 1024;
  size_t charged_at = 0;
  while (at < s.size()) {
    if (at + 4 > s.size() || out.size() >= max_records) return std::nullopt;
    // Runs before records 0, 1024, 2048 and so on: it pays ahead for the next 1024 places in the
    // list and adds the bytes passed since the last charge.
    if (out.size() % kChargeEvery == 0 && !chargeBudget(budget, kChargeEvery * kHwp5RecordCost + (at - charged_at), "records")) {
      return std::nullopt;
    }
    if (out.size() % kChargeEvery == 0) charged_at = at;
    const uint32_t head = hwp5U32(s, at);
    // The low 10 bits are the tag, the next 10 the level and the top 12 the size: 0x00000450 is
    // tag 0x50, level 1, size 0.
    size_t header = 4, size = head >> 20;
    // A size field of 0xFFF is a marker that the real size follows in the next four bytes.
    if (size == 0xFFF) {
      if (at + 8 > s.size()) return std::nullopt;
      size = hwp5U32(s, at + 4);
      header = 8;
    }
    // Subtracting cannot wrap, as the header is known to fit by now; adding a huge size to the
    // position might.
    if (size > s.size() - at - header) return std::nullopt;
    Hwp5Record r;
    r.tag = static_cast<uint16_t>(head & 0x3FF);
    r.level = static_cast<uint16_t>(head >> 10 & 0x3FF);
    r.data = std::string(s.substr(at + header, size));
    r.long_header = header == 8;
    out.push_back(std::move(r));
    at += header + size;
  }
  return out;
}

std::string encodeHwp5Records(const std::vector<Hwp5Record>& records) {
  std::string out;
  for (const Hwp5Record& r : records) {
    const size_t size = r.data.size();
    // 4094 bytes still fit the short form. 4095 equals the marker and so needs the long one.
    const bool long_form = r.long_header || size >= 0xFFF;
    std::string head(long_form ? 8 : 4, '\0');
    // The masks keep a tag or level above 10 bits from spilling into the neighbouring field.
    hwp5Put32(head, 0, static_cast<uint32_t>(long_form ? 0xFFF : size) << 20 | (r.level & 0x3FFu) << 10 | (r.tag & 0x3FFu));
    if (long_form) hwp5Put32(head, 4, static_cast<uint32_t>(size));
    out += head;
    out += r.data;
  }
  return out;
}

namespace {
struct InflateEnd {
  void operator()(z_stream* z) const { inflateEnd(z); }
};
struct DeflateEnd {
  void operator()(z_stream* z) const { deflateEnd(z); }
};
}  // namespace

std::optional<std::string> inflateRaw(std::string_view packed, size_t max_bytes) {
  z_stream z{};
  // Negative window bits tell zlib to expect raw deflate, with no header or checksum.
  if (inflateInit2(&z, -15) != Z_OK) return std::nullopt;
  // The stream lives on the stack, so the deleter only ends it; it does so on every return below.
  std::unique_ptr<z_stream, InflateEnd> guard(&z);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  z.avail_in = static_cast<uInt>(packed.size());
  std::string out;
  char buffer[65536];
  for (;;) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    const int rc = inflate(&z, Z_NO_FLUSH);
    const size_t produced = sizeof buffer - z.avail_out;
    // Checked before appending, so the output never grows past the limit; exactly max_bytes is
    // still accepted.
    if (out.size() + produced > max_bytes) return std::nullopt;
    out.append(buffer, produced);
    if (rc == Z_STREAM_END) return out;
    // Input that ends without the final block is damage, as is any other error.
    if (rc != Z_OK || (z.avail_in == 0 && produced == 0)) return std::nullopt;
  }
}

std::string deflateRaw(std::string_view data) {
  z_stream z{};
  deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::unique_ptr<z_stream, DeflateEnd> guard(&z);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  // deflateBound gives the largest size one finishing call can need, so no output loop follows and
  // the string is cut to the real length afterwards.
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  return out;
}

}  // namespace kestrowan::hwp
