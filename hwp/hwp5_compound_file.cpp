/*
 * Reads a compound file into a flat list of directory entries, lets the bytes of its streams be
 * replaced, and writes a new file from the list. Reading goes from the header to the sector table,
 * then the directory, the paths and last the stream data, each step relying on the one before; any
 * link or size that does not fit refuses the whole file. Writing reuses no old placement: it lays
 * out all sectors afresh and keeps the entries in their order, because the tree links inside them
 * are entry numbers.
 */
#include "hwp/hwp5_compound_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "hwp/hwp5_records.h"

namespace kestrowan::hwp {
namespace {

constexpr std::string_view kSignature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
// These markers share the number space of the sectors, but lie far above any sector count that
// passes the checks, so the range check in chain() also refuses a marker met as a link.
constexpr uint32_t kFree = 0xFFFFFFFF, kEnd = 0xFFFFFFFE, kFatSect = 0xFFFFFFFD, kDifSect = 0xFFFFFFFC;
// Equal to kFree in value but used for links between directory entries, not sectors.
constexpr uint32_t kNoStream = 0xFFFFFFFF;
constexpr size_t kEntrySize = 128, kHeaderDifat = 109, kMiniCutoff = 4096, kMiniSector = 64;
constexpr int kStorage = 1, kStream = 2, kRoot = 5;

// An entry's name: UTF-16 code units as written, turned into UTF-8 for the path.
std::string entryName(std::string_view raw) {
  // The length is a byte count from the file, held to the 64 bytes the name field has. Reading
  // stops at the closing zero as well.
  const size_t bytes = std::min<size_t>(hwp5U16(raw, 64), 64);
  std::string out;
  for (size_t i = 0; i + 1 < bytes; i += 2) {
    const uint16_t c = hwp5U16(raw, i);
    if (c == 0) break;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      // For example U+D55C becomes the bytes ED 95 9C.
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Sector access over the file's bytes. It holds only a view, so the string behind it must outlive
// it.
class Reader {
 public:
  Reader(std::string_view file, size_t shift) : file_(file), size_(size_t{1} << shift) {
    // The header fills sector-sized space of its own and a partial last sector counts: 1300 bytes
    // with 512-byte sectors leave 788, which makes 2 sectors.
    sectors_ = file.size() > size_ ? (file.size() - size_ + size_ - 1) / size_ : 0;
  }
  size_t sectorSize() const { return size_; }
  size_t sectors() const { return sectors_; }

  // The sector's bytes; a short last sector reads as if padded with zeros.
  std::string sector(uint32_t n) const {
    std::string out(size_, '\0');
    // The added 1 skips the header, so sector 0 starts one sector size into the file.
    const size_t at = (static_cast<size_t>(n) + 1) * size_;
    if (at < file_.size()) file_.copy(out.data(), std::min(size_, file_.size() - at), at);
    return out;
  }

  // A chain through `table`, each link checked; nullopt on a loop, a link out of range, or more
  // links than `max_links`.
  static std::optional<std::vector<uint32_t>> chain(const std::vector<uint32_t>& table, uint32_t start, size_t limit,
                                                    size_t max_links) {
    // A start of kEnd gives an empty chain, not a failure; callers compare the length they got
    // with the one they need.
    std::vector<uint32_t> out;
    std::vector<bool> seen(limit, false);
    for (uint32_t at = start; at != kEnd;) {
      // The range check must come first, as it guards the index into `seen`.
      if (at >= limit || seen[at] || out.size() >= max_links) return std::nullopt;
      seen[at] = true;
      out.push_back(at);
      // A link that the table does not cover counts as free, and a free sector inside a chain is
      // refused.
      at = at < table.size() ? table[at] : kFree;
      if (at == kFree) return std::nullopt;
    }
    return out;
  }

 private:
  std::string_view file_;
  size_t size_;
  size_t sectors_ = 0;
};

}  // namespace

std::optional<CompoundFile> CompoundFile::fromBytes(const std::string& bytes, const CompoundLimits& limits) {
  if (bytes.size() < 512 || bytes.size() > limits.file_bytes || bytes.compare(0, 8, kSignature) != 0) return std::nullopt;
  const std::string_view head(bytes.data(), 512);
  const uint16_t major = hwp5U16(head, 26), shift = hwp5U16(head, 30);
  // The shift gives the sector size, 512 or 4096 bytes, and is accepted only with its own major
  // version. The 6 is the shift of the mini sector, 1 << 6 being kMiniSector, which the code below
  // takes as fixed.
  if (hwp5U16(head, 28) != 0xFFFE || hwp5U16(head, 32) != 6 ||
      !((major == 3 && shift == 9) || (major == 4 && shift == 12)))
    return std::nullopt;
  const Reader reader(bytes, shift);
  const size_t per_sector = reader.sectorSize() / 4, sectors = reader.sectors();
  if (sectors == 0) return std::nullopt;

  // The FAT's own sectors: 109 in the header, the rest in the DIFAT chain.
  const uint32_t fat_count = hwp5U32(head, 44);
  // Each table sector must exist in the file, so this also bounds the memory reserved for the
  // table by the file's size.
  if (fat_count > sectors) return std::nullopt;
  std::vector<uint32_t> fat_sectors;
  for (size_t i = 0; i < kHeaderDifat && fat_sectors.size() < fat_count; ++i)
    fat_sectors.push_back(hwp5U32(head, 76 + 4 * i));
  std::vector<bool> difat_seen(sectors, false);
  // The last number in each of these sectors leads to the next one: a 512-byte sector holds 127
  // table sectors and one link. `difat_seen` ends a chain that runs in a circle.
  for (uint32_t d = hwp5U32(head, 68); fat_sectors.size() < fat_count && d != kEnd && d != kFree;) {
    if (d >= sectors || difat_seen[d]) return std::nullopt;
    difat_seen[d] = true;
    const std::string s = reader.sector(d);
    for (size_t i = 0; i + 1 < per_sector && fat_sectors.size() < fat_count; ++i)
      fat_sectors.push_back(hwp5U32(s, 4 * i));
    d = hwp5U32(s, 4 * (per_sector - 1));
  }
  // The chain ended before it named as many sectors as the header promised.
  if (fat_sectors.size() < fat_count) return std::nullopt;
  std::vector<uint32_t> fat;
  fat.reserve(fat_count * per_sector);
  for (uint32_t f : fat_sectors) {
    if (f >= sectors) return std::nullopt;
    const std::string s = reader.sector(f);
    for (size_t i = 0; i < per_sector; ++i) fat.push_back(hwp5U32(s, 4 * i));
  }

  auto readChain = [&](uint32_t start, size_t max_bytes) -> std::optional<std::string> {
    // Dividing and adding one leaves room for a partial last sector: 5000 bytes in 512-byte
    // sectors allow 10 links. The result is whole sectors, so callers cut or check the length
    // themselves.
    auto links = Reader::chain(fat, start, sectors, max_bytes / reader.sectorSize() + 1);
    if (!links) return std::nullopt;
    std::string out;
    out.reserve(links->size() * reader.sectorSize());
    for (uint32_t s : *links) out += reader.sector(s);
    return out;
  };

  const size_t max_dir_bytes = limits.entries * kEntrySize;
  std::optional<std::string> dir = readChain(hwp5U32(head, 48), max_dir_bytes);
  if (!dir || dir->size() < kEntrySize) return std::nullopt;
  // The chain may run up to a sector past the limit; entries beyond it are cut off, and a link to
  // one of them is refused in the walk below.
  const size_t count = std::min(dir->size() / kEntrySize, limits.entries);

  CompoundFile file;
  file.entries_.resize(count);
  for (size_t i = 0; i < count; ++i) {
    // The raw entry is kept whole because toBytes writes it back, changing only its start sector
    // and size.
    file.entries_[i].raw = dir->substr(i * kEntrySize, kEntrySize);
    file.entries_[i].type = static_cast<unsigned char>(file.entries_[i].raw[66]);
  }
  if (file.entries_[0].type != kRoot) return std::nullopt;
  auto entrySize = [&](const Entry& e) -> uint64_t {
    const uint64_t low = hwp5U32(e.raw, 120);
    // Major version 3 counts only the low half of the size; whatever stands in the upper half is
    // ignored.
    return major == 3 ? low : low | static_cast<uint64_t>(hwp5U32(e.raw, 124)) << 32;
  };

  // Paths: the tree walked once, every entry visited at most once whatever the links say.
  std::vector<bool> visited(count, false);
  // Siblings are pushed with the parent's path, and a storage's child with the storage's own, so
  // Section0 inside BodyText becomes "BodyText/Section0". The explicit stack keeps a long
  // one-sided tree from deepening the call stack.
  std::vector<std::pair<uint32_t, std::string>> stack{{hwp5U32(file.entries_[0].raw, 76), ""}};
  // Marked ahead of the walk so that a link back to the root is refused.
  visited[0] = true;
  while (!stack.empty()) {
    auto [id, parent] = stack.back();
    stack.pop_back();
    if (id == kNoStream) continue;
    if (id >= count || visited[id]) return std::nullopt;
    visited[id] = true;
    Entry& e = file.entries_[id];
    const std::string path = parent.empty() ? entryName(e.raw) : parent + "/" + entryName(e.raw);
    stack.push_back({hwp5U32(e.raw, 68), parent});
    stack.push_back({hwp5U32(e.raw, 72), parent});
    // Only streams get a path. An empty path therefore marks an entry that the lookups below and
    // the loading of data pass over.
    if (e.type == kStorage) stack.push_back({hwp5U32(e.raw, 76), path});
    else if (e.type == kStream) e.path = path;
  }

  // Small streams live in the mini stream, 64-byte sectors chained by the mini FAT.
  const uint64_t mini_size = entrySize(file.entries_[0]);
  // Checked before the chain is read, since this size from the file sets how many links are
  // allowed.
  if (mini_size > bytes.size()) return std::nullopt;
  std::string mini;
  std::vector<uint32_t> mini_fat;
  if (mini_size > 0) {
    auto m = readChain(hwp5U32(file.entries_[0].raw, 116), static_cast<size_t>(mini_size));
    if (!m) return std::nullopt;
    mini = std::move(*m);
    if (hwp5U32(head, 60) != kEnd) {
      auto mf = readChain(hwp5U32(head, 60), bytes.size());
      if (!mf) return std::nullopt;
      for (size_t i = 0; i + 4 <= mf->size(); i += 4) mini_fat.push_back(hwp5U32(*mf, i));
    }
  }
  const size_t mini_sectors = mini.size() / kMiniSector;
  // Streams may not share sectors to multiply the file: what they add up to is bounded.
  size_t total = 0;
  for (Entry& e : file.entries_) {
    if (e.path.empty()) continue;
    const uint64_t size = entrySize(e);
    // Each size is compared with the file before it is added, so the sum cannot wrap around before
    // the second test stops it.
    if (size > bytes.size() || (total += size) > 2 * bytes.size()) return std::nullopt;
    const uint32_t start = hwp5U32(e.raw, 116);
    // An empty stream needs no chain, so its start sector is not looked at.
    if (size == 0) continue;
    // The size alone decides where a stream lies: 4095 bytes are in the mini stream, 4096 in
    // sectors of their own.
    if (size < kMiniCutoff) {
      // A stream of 100 bytes may use 100 / 64 + 1 = 2 links, giving 128 bytes that the resize
      // below cuts back to 100.
      auto links = Reader::chain(mini_fat, start, mini_sectors, size / kMiniSector + 1);
      if (!links || links->size() * kMiniSector < size) return std::nullopt;
      for (uint32_t s : *links) e.data.append(mini, s * kMiniSector, kMiniSector);
    } else {
      auto data = readChain(start, static_cast<size_t>(size));
      if (!data || data->size() < size) return std::nullopt;
      e.data = std::move(*data);
    }
    e.data.resize(static_cast<size_t>(size));
  }
  return file;
}

std::vector<std::string> CompoundFile::streamPaths() const {
  std::vector<std::string> out;
  for (const Entry& e : entries_)
    if (!e.path.empty()) out.push_back(e.path);
  return out;
}

// The pointer leads into this object, so it ends with it, and a later setStream on the same path
// changes what it shows. When two entries have the same path, the first is found.
const std::string* CompoundFile::stream(const std::string& path) const {
  for (const Entry& e : entries_)
    if (!e.path.empty() && e.path == path) return &e.data;
  return nullptr;
}

// Replaces only the bytes; sizes and sectors are worked out in toBytes, so a stream may grow or
// shrink across the mini stream's cutoff. An unknown path adds nothing and returns false.
bool CompoundFile::setStream(const std::string& path, std::string bytes) {
  for (Entry& e : entries_)
    if (!e.path.empty() && e.path == path) {
      e.data = std::move(bytes);
      return true;
    }
  return false;
}

// Writes 512-byte sectors with a version 3 header, whatever the file was read from. The order is
// header, FAT, DIFAT, then the runs. All run lengths must be known before any start sector can be
// given, so the directory is first only measured and gets its numbers at the end.
std::string CompoundFile::toBytes() const {
  constexpr size_t kSector = 512, kPer = kSector / 4;
  auto sectorsFor = [](size_t n, size_t unit) { return (n + unit - 1) / unit; };

  // The mini stream: every small stream padded to whole mini sectors.
  std::string mini;
  std::vector<uint32_t> mini_fat;
  std::vector<uint32_t> start(entries_.size(), kEnd);
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    if (e.path.empty() || e.data.empty() || e.data.size() >= kMiniCutoff) continue;
    const size_t first = mini.size() / kMiniSector, n = sectorsFor(e.data.size(), kMiniSector);
    start[i] = static_cast<uint32_t>(first);
    // A first stream of 100 bytes takes two mini sectors, whose links are 1 and kEnd.
    for (size_t k = 0; k < n; ++k) mini_fat.push_back(k + 1 < n ? static_cast<uint32_t>(first + k + 1) : kEnd);
    mini += e.data;
    mini.resize((first + n) * kMiniSector, '\0');
  }

  // Sector runs, in file order: directory, mini FAT, mini stream, then each large stream.
  std::vector<std::pair<const std::string*, size_t>> runs;  // content and its sector count
  std::string directory;
  for (const Entry& e : entries_) directory += e.raw;
  // Fills the directory up to a whole sector. The links must say "none", because a zero there
  // would point at the root.
  std::string empty_entry(kEntrySize, '\0');
  hwp5Put32(empty_entry, 68, kNoStream);
  hwp5Put32(empty_entry, 72, kNoStream);
  hwp5Put32(empty_entry, 76, kNoStream);
  while (directory.size() % kSector) directory += empty_entry;
  std::string mini_fat_bytes(mini_fat.size() * 4, '\0');
  for (size_t i = 0; i < mini_fat.size(); ++i) hwp5Put32(mini_fat_bytes, 4 * i, mini_fat[i]);
  while (mini_fat_bytes.size() % kSector) mini_fat_bytes += "\xFF\xFF\xFF\xFF";
  // The first three places are fixed: the header and the directory use run_start[0] to
  // run_start[2], and large streams count from 3. An empty mini FAT or mini stream still keeps its
  // place, with no sectors.
  runs.push_back({&directory, directory.size() / kSector});
  runs.push_back({&mini_fat_bytes, mini_fat_bytes.size() / kSector});
  runs.push_back({&mini, sectorsFor(mini.size(), kSector)});
  std::vector<size_t> large;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    if (e.path.empty() || e.data.size() < kMiniCutoff) continue;
    large.push_back(i);
    runs.push_back({&e.data, sectorsFor(e.data.size(), kSector)});
  }
  size_t data_sectors = 0;
  for (const auto& r : runs) data_sectors += r.second;

  // FAT and DIFAT sizes depend on each other and on the total; settle them together.
  size_t fat = 1, difat = 0;
  // Starts from the smallest sizes and only grows, so it stops at the first pair that fits. With
  // 128 data sectors, one FAT sector makes 129 in total and needs two; two make 130, which two
  // still cover.
  for (;;) {
    const size_t total = data_sectors + fat + difat;
    const size_t need_fat = sectorsFor(total, kPer);
    const size_t need_difat = need_fat > kHeaderDifat ? sectorsFor(need_fat - kHeaderDifat, kPer - 1) : 0;
    if (need_fat == fat && need_difat == difat) break;
    fat = std::max(fat, need_fat);
    difat = std::max(difat, need_difat);
  }
  const size_t total = data_sectors + fat + difat;
  // Slots past the last sector keep kFree.
  std::vector<uint32_t> table(fat * kPer, kFree);
  for (size_t i = 0; i < fat; ++i) table[i] = kFatSect;
  for (size_t i = 0; i < difat; ++i) table[fat + i] = kDifSect;
  std::vector<size_t> run_start;
  size_t at = fat + difat;
  for (const auto& r : runs) {
    run_start.push_back(at);
    // A run of three sectors starting at 5 gets the links 6, 7 and kEnd.
    for (size_t k = 0; k < r.second; ++k) table[at + k] = k + 1 < r.second ? static_cast<uint32_t>(at + k + 1) : kEnd;
    at += r.second;
  }

  // Zeros everywhere, so a run that ends inside a sector is already padded when its bytes are
  // copied in.
  std::string out(kSector * (1 + total), '\0');
  std::string head(kSector, '\0');
  head.replace(0, 8, kSignature);
  hwp5Put16(head, 24, 0x3E);
  hwp5Put16(head, 26, 3);
  hwp5Put16(head, 28, 0xFFFE);
  hwp5Put16(head, 30, 9);
  hwp5Put16(head, 32, 6);
  hwp5Put32(head, 44, static_cast<uint32_t>(fat));
  hwp5Put32(head, 48, static_cast<uint32_t>(run_start[0]));
  hwp5Put32(head, 56, kMiniCutoff);
  // With no small streams there is no mini FAT, and kEnd tells the reader not to look for one.
  hwp5Put32(head, 60, runs[1].second ? static_cast<uint32_t>(run_start[1]) : kEnd);
  hwp5Put32(head, 64, static_cast<uint32_t>(runs[1].second));
  hwp5Put32(head, 68, difat ? static_cast<uint32_t>(fat) : kEnd);
  hwp5Put32(head, 72, static_cast<uint32_t>(difat));
  // The FAT takes sectors 0 to fat - 1, so slot i simply names sector i.
  for (size_t i = 0; i < kHeaderDifat; ++i) hwp5Put32(head, 76 + 4 * i, i < fat ? static_cast<uint32_t>(i) : kFree);
  out.replace(0, kSector, head);
  auto sectorAt = [&](size_t n) { return kSector * (n + 1); };
  for (size_t i = 0; i < table.size(); ++i) hwp5Put32(out, sectorAt(i / kPer) + 4 * (i % kPer), table[i]);
  for (size_t d = 0; d < difat; ++d) {
    const size_t base = sectorAt(fat + d);
    for (size_t k = 0; k + 1 < kPer; ++k) {
      // The header names the first 109 FAT sectors, so the first DIFAT sector goes on from 109 and
      // the second from 109 + 127 = 236.
      const size_t index = kHeaderDifat + d * (kPer - 1) + k;
      hwp5Put32(out, base + 4 * k, index < fat ? static_cast<uint32_t>(index) : kFree);
    }
    hwp5Put32(out, base + 4 * (kPer - 1), d + 1 < difat ? static_cast<uint32_t>(fat + d + 1) : kEnd);
  }

  // The directory with every stream's new place and size.
  std::string dir = directory;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    const size_t base = i * kEntrySize;
    uint32_t first = kEnd;
    uint64_t size = 0;
    if (e.type == kRoot) {
      // An empty mini stream shares its run start with the run after it, so that number must not
      // be written.
      first = mini.empty() ? kEnd : static_cast<uint32_t>(run_start[2]);
      size = mini.size();
    } else if (!e.path.empty()) {
      size = e.data.size();
      if (size >= kMiniCutoff) {
        // The place in `large` matches the order in which the large streams were added to the
        // runs, after the three fixed ones.
        first = static_cast<uint32_t>(run_start[3 + static_cast<size_t>(std::find(large.begin(), large.end(), i) - large.begin())]);
      } else if (size > 0) {
        first = start[i];
      }
    } else if (e.type == kStorage) {
      first = 0;
    } else {
      continue;
    }
    hwp5Put32(dir, base + 116, first);
    hwp5Put32(dir, base + 120, static_cast<uint32_t>(size));
    // Clears the upper half of the size, which an entry from a version 4 file may have used.
    hwp5Put32(dir, base + 124, 0);
  }
  const std::string* contents[] = {&dir, &mini_fat_bytes, &mini};
  // The first run is taken from `dir`, not from the pointer stored earlier, because only `dir` has
  // the new start sectors. Both have the same length, so the layout still holds.
  for (size_t r = 0; r < runs.size(); ++r) {
    const std::string& c = r < 3 ? *contents[r] : *runs[r].first;
    out.replace(sectorAt(run_start[r]), c.size(), c);
  }
  return out;
}

}  // namespace kestrowan::hwp
