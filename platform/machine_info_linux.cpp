/*
 * Collects the machine facts from kernel files, system calls and two commands, and turns each
 * failure into the neutral value of that fact. Files are read below root_ and commands go through
 * run_, so a test can replace both; host name, addresses, processor count and disk space come from
 * the running system whatever root_ is. The probes keep no results: each call asks again. Text
 * goes from readFile() or run_ to a parser that touches nothing but its argument.
 */
#include "platform/machine_info_linux.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sched.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "base/utf8_text.h"

namespace kestrowan::platform {
namespace {

// The lines are views into the text, which must outlive them. A newline at the very end adds no
// empty line, while blank lines in between are kept.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Reads the digits at the front and ignores what follows, so " 16384000 kB" gives 16384000. With
// no digits, or a number too large for 64 bits, from_chars leaves the value at 0.
uint64_t leadingNumber(std::string_view text) {
  const std::string trimmed = base::trimSpace(text);
  uint64_t value = 0;
  std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
  return value;
}

struct IfAddrsDeleter {
  void operator()(ifaddrs* list) const { ::freeifaddrs(list); }
};
using IfAddrs = std::unique_ptr<ifaddrs, IfAddrsDeleter>;

// The returned owner frees the whole list at once, so callers copy out what they need before it
// goes.
IfAddrs interfaceAddresses() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return nullptr;
  return IfAddrs(list);
}

// Directory order is not defined, so the names are sorted to give the same answer on each call.
// The order is by characters: card10 comes before card2. A missing folder gives an empty list.
std::vector<std::filesystem::path> sortedEntries(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> entries;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    entries.push_back(it->path());
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

std::string homeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

}  // namespace

std::string parseCpuInfoModelName(std::string_view cpuinfo) {
  for (std::string_view line : splitLines(cpuinfo)) {
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    if (base::trimSpace(line.substr(0, colon)) == "model name") return base::trimSpace(line.substr(colon + 1));
  }
  return "";
}

MemoryFacts parseMemInfo(std::string_view meminfo) {
  MemoryFacts facts;
  for (std::string_view line : splitLines(meminfo)) {
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, colon);
    // MemAvailable is used instead of MemFree because it also counts cache the kernel can give
    // back.
    if (key == "MemTotal") facts.total_kib = leadingNumber(line.substr(colon + 1));
    if (key == "MemAvailable") facts.free_kib = leadingNumber(line.substr(colon + 1));
  }
  return facts;
}

GraphicsFacts parseNvidiaSmi(std::string_view out) {
  GraphicsFacts facts;
  for (std::string_view line : splitLines(out)) {
    // Split at the last comma, so that a comma inside the card's name stays in the name. Lines
    // without one, such as messages, are passed over.
    const size_t comma = line.rfind(',');
    if (comma == std::string_view::npos) continue;
    std::string name = base::trimSpace(line.substr(0, comma));
    if (name.empty()) continue;
    facts.name = std::move(name);
    // The last name and the largest memory are kept, and with several cards they can belong to
    // different ones.
    facts.memory_mib = std::max<int64_t>(facts.memory_mib, static_cast<int64_t>(leadingNumber(line.substr(comma + 1))));
  }
  return facts;
}

std::optional<EdidFacts> parseEdid(std::string_view bytes) {
  static constexpr unsigned char kHeader[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  // The length is checked first because the reads below go as far as byte 125. Bytes are compared
  // as unsigned, since a signed char holding 0xFF would equal -1.
  if (bytes.size() < 128 || !std::equal(std::begin(kHeader), std::end(kHeader), bytes.begin(),
                                        [](unsigned char h, char b) { return h == static_cast<unsigned char>(b); })) {
    return std::nullopt;
  }
  const auto at = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  EdidFacts facts;
  // EDID gives the picture size here in whole centimetres, with 0 for unknown.
  facts.width_cm = at(21);
  facts.height_cm = at(22);
  // The four 18-byte descriptors start at 54, 72, 90 and 108; the last ends just before byte 126.
  for (size_t d = 54; d + 18 <= 126; d += 18) {
    // A display descriptor (not a timing) whose tag 0xFC holds the monitor's name.
    if (at(d) != 0 || at(d + 1) != 0 || at(d + 3) != 0xFC) continue;
    std::string name;
    // The name has at most 13 bytes, d + 5 to d + 17, and a line feed ends a shorter one. Bytes
    // outside printable ASCII are dropped.
    for (size_t i = d + 5; i < d + 18 && at(i) != 0x0A; ++i) {
      if (at(i) >= 0x20 && at(i) < 0x7F) name.push_back(static_cast<char>(at(i)));
    }
    facts.name = base::trimSpace(name);
    break;
  }
  return facts;
}

std::optional<std::vector<std::string>> parseLpstatPrinters(std::string_view out) {
  struct Printer {
    std::string name, driver;
  };
  std::vector<Printer> found;
  for (std::string_view line : splitLines(out)) {
    // Only a line with "printer " in its first column opens a new entry; the details below it are
    // indented and belong to the last entry opened.
    if (line.substr(0, 8) == "printer ") {
      std::string_view rest = line.substr(8);
      found.push_back({std::string(rest.substr(0, rest.find(' '))), ""});
      continue;
    }
    const std::string trimmed = base::trimSpace(line);
    if (!found.empty() && trimmed.rfind("Description:", 0) == 0) found.back().driver = base::trimSpace(trimmed.substr(12));
  }
  std::vector<std::string> printers;
  std::set<std::string> seen;
  for (const Printer& p : found) {
    if (p.name.empty() || isVirtualPrinter(p.name, p.driver)) continue;
    // The driver's text is what gets shown, so two queues with the same driver become one item, at
    // the place of the first. A queue without a driver text shows its own name.
    std::string shown = p.driver.empty() || p.driver == p.name ? p.name : p.driver;
    if (seen.insert(shown).second) printers.push_back(std::move(shown));
  }
  if (printers.empty()) return std::nullopt;
  return printers;
}

std::string LinuxMachineInfo::readFile(const std::filesystem::path& relative) const {
  // The path must be relative: joining an absolute one would replace root_ and read the real file.
  std::ifstream in(root_ / relative, std::ios::binary);
  if (!in) return "";
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string LinuxMachineInfo::hostName() {
  char name[256] = {};
  // One byte is held back so that a name cut to the buffer's length still ends in a zero.
  if (::gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

std::string LinuxMachineInfo::ipAddress() {
  const IfAddrs list = interfaceAddresses();
  for (const ifaddrs* a = list.get(); a; a = a->ifa_next) {
    // An interface may have no address at all, so the pointer is tested before the family is read.
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
    const in_addr address = reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr;
    if ((ntohl(address.s_addr) >> 24) == 127) continue;
    char text[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &address, text, sizeof text)) return text;
  }
  return "";
}

std::string LinuxMachineInfo::macAddress() {
  const IfAddrs list = interfaceAddresses();
  for (const ifaddrs* a = list.get(); a; a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET) continue;
    const auto* link = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
    const size_t length = std::min<size_t>(link->sll_halen, sizeof link->sll_addr);
    // A link with a zero-length address is skipped here as well, since all_of is true for an empty
    // range.
    if (std::all_of(link->sll_addr, link->sll_addr + length, [](unsigned char b) { return b == 0; })) continue;
    std::string mac;
    for (size_t i = 0; i < length; ++i) {
      // Room for a colon, two digits and the closing zero.
      char pair[4];
      std::snprintf(pair, sizeof pair, i ? ":%02x" : "%02x", link->sll_addr[i]);
      mac += pair;
    }
    return mac;
  }
  return "";
}

int LinuxMachineInfo::logicalProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // Counts the processors in this process's affinity mask, which can be fewer than the machine
  // has. If the mask can't be read, the online count stands in, and max() covers its -1 on
  // failure.
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN));
}

std::string LinuxMachineInfo::processorName() { return parseCpuInfoModelName(readFile("proc/cpuinfo")); }

MemoryFacts LinuxMachineInfo::memory() { return parseMemInfo(readFile("proc/meminfo")); }

GraphicsFacts LinuxMachineInfo::graphics() {
  const base::ProcessResult smi = run_(probeOptions({"nvidia-smi", "--query-gpu=name,memory.total", "--format=csv,noheader,nounits"}));
  if (smi.success()) {
    GraphicsFacts facts = parseNvidiaSmi(smi.out);
    if (!facts.name.empty()) return facts;
  }
  // Drivers with their own video memory (amdgpu) publish its size beside the card.
  GraphicsFacts facts;
  for (const auto& card : sortedEntries(root_ / "sys/class/drm")) {
    const std::string entry = card.filename().string();
    // card0 is an adapter, card0-HDMI-A-1 one of its connectors; monitors() takes the names with a
    // dash instead.
    if (entry.rfind("card", 0) != 0 || entry.find('-') != std::string::npos) continue;
    const std::filesystem::path device = std::filesystem::path("sys/class/drm") / entry / "device";
    const std::string vram = readFile(device / "mem_info_vram_total");
    if (vram.empty()) continue;
    std::string name = base::trimSpace(readFile(device / "product_name"));
    if (name.empty()) {
      std::error_code ec;
      // The driver link points to the driver's folder, whose last part serves as a name. If the
      // link can't be read the name stays empty.
      name = std::filesystem::read_symlink(root_ / device / "driver", ec).filename().string();
    }
    if (!name.empty()) facts.name = name;
    // The file holds bytes: 8573157376 becomes 8176 MiB.
    facts.memory_mib = std::max<int64_t>(facts.memory_mib, static_cast<int64_t>(leadingNumber(vram) / (1024 * 1024)));
  }
  if (facts.name.empty()) return {};
  return facts;
}

uint64_t LinuxMachineInfo::diskFreeBytes() {
  struct statvfs fs {};
  if (::statvfs(homeFolder().c_str(), &fs) != 0) return 0;
  // f_bavail counts the blocks open to ordinary users, in units of f_frsize. The cast comes before
  // the product to keep it in 64 bits.
  return static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
}

std::optional<std::vector<std::string>> LinuxMachineInfo::printers() {
  // probeOptions() sets the C locale, without which the words the parser looks for could be
  // translated.
  const base::ProcessResult result = run_(probeOptions({"lpstat", "-l", "-p"}));
  if (!result.success()) return std::nullopt;
  return parseLpstatPrinters(result.out);
}

std::optional<std::vector<std::string>> LinuxMachineInfo::monitors() {
  std::vector<std::string> monitors;
  for (const auto& connector : sortedEntries(root_ / "sys/class/drm")) {
    const std::string entry = connector.filename().string();
    if (entry.find('-') == std::string::npos) continue;
    // A connector with nothing plugged in has an empty edid file, which parseEdid() refuses for
    // its length.
    const auto edid = parseEdid(readFile(std::filesystem::path("sys/class/drm") / entry / "edid"));
    if (edid) monitors.push_back(monitorLabel(edid->name, edid->width_cm, edid->height_cm));
  }
  if (monitors.empty()) return std::nullopt;
  return monitors;
}

}  // namespace kestrowan::platform
