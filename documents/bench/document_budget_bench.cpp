// Hostile documents at full size through the engine's stages as a conversion runs them (open,
// text, layout, PDF), each in a child process of its own: file size, outcome, time and peak
// resident memory (VmHWM), beside a one-page document's peak (floor), with the ratio and the
// rise over the floor. Aim: the floor + 512 MB, the budget of one document.
// Then the shapes that pass the engine's own counts through ConvertHwp "pdf" as the program runs
// it, in the document-engine child under its kernel limits: the answer, the time, the child's
// peak beside the one-page document's, and the rise of this process (the program's side).
//
//   build/documents/bench/document_budget_bench
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "base/base64.h"
#include "documents/bench/convert_rig.h"
#include "hwp/engine_document.h"
#include "hwp/hwp5_test_fixture.h"
#include "hwp/hwpx_layout.h"
#include "platform/child_hwp_automation.h"
#include "tests/fakes/peak_memory.h"

namespace {

namespace fs = std::filesystem;
using namespace kestrowan;
using Chunks = std::function<void(const std::function<void(std::string_view)>&)>;

// A ZIP of deflated entries, each made piece by piece, so a gigabyte of content costs no memory.
class ZipWriter {
 public:
  void add(const std::string& name, const Chunks& chunks, bool stored = false) {
    std::string packed;
    uLong crc = crc32(0, nullptr, 0);
    size_t size = 0;
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::string buffer(1 << 16, '\0');
    auto pump = [&](std::string_view piece, int flush) {
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
      z.avail_in = static_cast<uInt>(piece.size());
      do {
        z.next_out = reinterpret_cast<Bytef*>(buffer.data());
        z.avail_out = static_cast<uInt>(buffer.size());
        deflate(&z, flush);
        packed.append(buffer.data(), buffer.size() - z.avail_out);
      } while (z.avail_out == 0);
    };
    std::string plain;
    chunks([&](std::string_view piece) {
      crc = crc32(crc, reinterpret_cast<const Bytef*>(piece.data()), static_cast<uInt>(piece.size()));
      size += piece.size();
      if (stored) plain += piece;
      else pump(piece, Z_NO_FLUSH);
    });
    pump({}, Z_FINISH);
    deflateEnd(&z);
    if (stored) packed = plain;
    std::string common;
    le16(common, 0x0800);
    le16(common, stored ? 0 : 8);
    le32(common, 0);
    le32(common, static_cast<uint32_t>(crc));
    le32(common, static_cast<uint32_t>(packed.size()));
    le32(common, static_cast<uint32_t>(size));
    le16(common, static_cast<uint32_t>(name.size()));
    le16(common, 0);
    const uint32_t offset = static_cast<uint32_t>(out_.size());
    le32(out_, 0x04034b50);
    le16(out_, 20);
    out_ += common + name + packed;
    le32(central_, 0x02014b50);
    le16(central_, 20);
    le16(central_, 20);
    central_ += common;
    for (int i = 0; i < 3; ++i) le16(central_, 0);
    le32(central_, 0);
    le32(central_, offset);
    central_ += name;
    ++count_;
  }
  std::string finish() {
    std::string end;
    le32(end, 0x06054b50);
    le32(end, 0);
    le16(end, count_);
    le16(end, count_);
    le32(end, static_cast<uint32_t>(central_.size()));
    le32(end, static_cast<uint32_t>(out_.size()));
    le16(end, 0);
    return out_ + central_ + end;
  }

 private:
  static void le16(std::string& s, uint32_t v) {
    s += static_cast<char>(v);
    s += static_cast<char>(v >> 8);
  }
  static void le32(std::string& s, uint32_t v) {
    le16(s, v & 0xFFFF);
    le16(s, v >> 16);
  }
  std::string out_, central_;
  uint32_t count_ = 0;
};

const std::string kSectionHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><hs:sec xmlns:hs=\"urn:s\" xmlns:hp=\"urn:p\">"
    "<hp:p><hp:run charPrIDRef=\"0\"><hp:t>";
const std::string kSectionTail = "</hp:t></hp:run></hp:p></hs:sec>";

// A section: one paragraph of `text` pieces, then `empty` empty elements.
Chunks sectionOf(const std::string& piece, size_t pieces, size_t empty) {
  return [=](const std::function<void(std::string_view)>& put) {
    put(kSectionHead);
    const std::string block = [&] {
      std::string b;
      for (int i = 0; i < 1024; ++i) b += piece;
      return b;
    }();
    for (size_t i = 0; i < pieces / 1024; ++i) put(block);
    put("</hp:t></hp:run></hp:p>");
    const std::string empties = [] {
      std::string b;
      for (int i = 0; i < 1000; ++i) b += "<hp:e/>";
      return b;
    }();
    for (size_t i = 0; i < empty / 1000; ++i) put(empties);
    put("</hs:sec>");
  };
}

std::string hwpxOf(const std::vector<Chunks>& sections) {
  ZipWriter zip;
  zip.add("mimetype", [](const auto& put) { put("application/hwp+zip"); }, true);
  zip.add("Contents/header.xml", [](const auto& put) { put("<?xml version=\"1.0\"?><hh:head xmlns:hh=\"urn:h\"/>"); });
  for (size_t i = 0; i < sections.size(); ++i) zip.add("Contents/section" + std::to_string(i) + ".xml", sections[i]);
  return zip.finish();
}

struct Shape {
  const char* name;
  std::function<std::string()> make;
};

// Runs `work` in a child; its peak resident memory in kB (the child's VmHWM, from wait4).
long childPeakKb(const std::function<void()>& work) {
  std::fflush(stdout);  // or the child prints it again
  const pid_t pid = ::fork();
  if (pid == 0) {
    work();
    std::fflush(stdout);
    ::_exit(0);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  return usage.ru_maxrss;
}

std::string repeated(const std::string& piece, size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

Chunks partOf(std::string body) {
  return [body = std::move(body)](const std::function<void(std::string_view)>& put) {
    put("<?xml version=\"1.0\" encoding=\"UTF-8\"?><hs:sec xmlns:hs=\"urn:s\" xmlns:hp=\"urn:p\">");
    put(body);
    put("</hs:sec>");
  };
}

std::string cellsPart(size_t cells) {
  std::string body = "<hp:p><hp:run><hp:tbl rowCnt=\"" + std::to_string(cells / 100) + "\" colCnt=\"100\">";
  const std::string cell = "<hp:tc><hp:subList><hp:p><hp:run><hp:t>x</hp:t></hp:run></hp:p></hp:subList></hp:tc>";
  for (size_t row = 0; row < cells / 100; ++row) body += "<hp:tr>" + repeated(cell, 100) + "</hp:tr>";
  return body + "</hp:tbl></hp:run></hp:p>";
}

using kestrowan::testing::procStatusKb;

// ConvertHwp "pdf" of each shape through the worker and the engine child, as the program runs it.
void convertThroughTheChild() {
  const std::vector<Shape> shapes = {
      {"one page (floor)", [] { return hwpxOf({sectionOf("가", 1024, 0)}); }},
      {"4 parts of one element, 13.2 M attributes",
       [] { return hwpxOf(std::vector<Chunks>(4, partOf("<hp:p" + repeated(" a=\"\"", 13'200'000) + "/>"))); }},
      {"8 parts of 499,000 empty paragraphs", [] { return hwpxOf(std::vector<Chunks>(8, partOf(repeated("<hp:p/>", 499'000)))); }},
      {"490,000 one-character table cells", [] { return hwpxOf(std::vector<Chunks>(10, partOf(cellsPart(49'000)))); }},
      {"150 sections of empty elements", [] { return hwpxOf(std::vector<Chunks>(150, partOf(repeated("<hp:e/>", 480'000)))); }},
  };
  platform::ChildHwpAutomation engine({KESTROWAN_ENGINE_CHILD, "serve"});
  bench::ConvertRig rig(engine);
  uint64_t floor_peak = 0;
  std::printf("%-44s %9s %9s %9s %8s %14s  %s\n", "ConvertHwp pdf in the engine child", "file", "time", "child", "ratio",
              "program rise", "answer");
  for (const Shape& shape : shapes) {
    const std::string encoded = base::base64Encode(shape.make());
    std::ofstream("/proc/self/clear_refs") << "5";
    const long program_before = procStatusKb("VmHWM:");
    const auto started = std::chrono::steady_clock::now();
    const documents::HwpConvertResult r = rig.convert.ConvertHwp("shape.hwpx", encoded, "pdf");
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    const long program_rise = procStatusKb("VmHWM:") - program_before;
    const uint64_t peak = engine.lastPeakBytes();
    if (!floor_peak) floor_peak = peak;
    std::printf("%-44s %6.2f MB %6.0f ms %6llu MB %7.2fx %11ld MB  %s\n", shape.name, encoded.size() * 3 / 4 / 1e6, ms,
                static_cast<unsigned long long>(peak >> 20), static_cast<double>(peak) / floor_peak, program_rise / 1024,
                r.success ? "converted" : r.error.c_str());
  }
  std::printf("child: VmHWM of the job's engine child; floor: a one-page document; aim: the child under floor + 512 MB,\n"
              "the program's rise under 64 MB\n");
}

}  // namespace

int main() {
  const fs::path scratch = fs::temp_directory_path() / ("document_budget_bench_" + std::to_string(::getpid()));
  fs::create_directories(scratch);
  const std::vector<Shape> shapes = {
      {"one page (floor)", [] { return hwpxOf({sectionOf("가", 1024, 0)}); }},
      {"150 sections of 480,000 empty elements", [] { return hwpxOf(std::vector<Chunks>(150, sectionOf("x", 1024, 480000))); }},
      {"3,999,000 empty records (binary HWP)", [] { return hwp::testing::hwpWithEmptyRecords(KESTROWAN_HWP5_FIXTURES, 3999000); }},
      {"one paragraph of 60 MB", [] { return hwpxOf({sectionOf("가나다라마바사아자차 ", 60u << 20 >> 5, 0)}); }},
      {"an XML part inflating to 1 GiB", [] { return hwpxOf({sectionOf("          ", (1ull << 30) / 10, 0)}); }},
  };
  long floor_kb = 0;
  std::printf("%-40s %10s %12s %10s %10s %8s\n", "document", "file", "outcome", "time", "peak", "ratio");
  for (const Shape& shape : shapes) {
    const fs::path file = scratch / "doc";
    // Made in a child of its own, so the maker's memory is not the reader's.
    childPeakKb([&] {
      const std::string bytes = shape.make();
      std::ofstream(file, std::ios::binary) << bytes;
    });
    const uintmax_t size = fs::file_size(file);
    const fs::path result = scratch / "result";
    const long peak = childPeakKb([&] {
      std::ifstream in(file, std::ios::binary);
      const std::string bytes{std::istreambuf_iterator<char>(in), {}};
      const auto started = std::chrono::steady_clock::now();
      auto budget = std::make_shared<hwp::DocumentBudget>();
      std::string outcome = "refused";
      if (std::optional<hwp::EngineDocument> doc = hwp::EngineDocument::fromBytes(bytes, budget)) {
        (void)doc->text();
        const hwp::HwpxLayout layout(doc->model());
        outcome = layout.pdf() ? std::to_string(layout.pageCount()) + " pages" : "no layout";
      }
      if (!budget->spentAt().empty()) outcome += " at " + budget->spentAt();
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
      std::ofstream(result) << outcome << "\n" << ms;
    });
    std::ifstream in(result);
    std::string outcome;
    double ms = 0;
    std::getline(in, outcome);
    in >> ms;
    if (floor_kb == 0) floor_kb = peak;
    std::printf("%-40s %8.1f MB %12s %8.0f ms %7ld MB %7.1fx  (floor + %ld MB)\n", shape.name, size / 1e6, outcome.c_str(),
                ms, peak / 1024, static_cast<double>(peak) / floor_kb, (peak - floor_kb) / 1024);
  }
  std::printf("peak: VmHWM of the child reading the document; floor: a one-page document; aim: floor + 512 MB\n\n");
  convertThroughTheChild();
  fs::remove_all(scratch);
  return 0;
}
