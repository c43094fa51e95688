/*
 * Checks the parsers on sample command output, then the two probe classes built on them.
 * WmicMachineInfo gets a runner that fails, so its tests run on any system; LinuxMachineInfo gets
 * a FakeRoot tree filled by edidBlock() and plain text, with notInstalled() in place of the real
 * commands. The last test alone reads the machine it runs on, so it asserts only loose conditions.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/uuid.h"
#include "platform/machine_info_linux.h"
#include "platform/machine_info_windows.h"

namespace kestrowan::platform {
namespace {

TEST(WmicOutput, ValueLinesWithCrCrLfAndBlankRecords) {
  // wmic ends its lines with CR CR LF and separates records by blank lines.
  EXPECT_EQ(parseWmicProcessorName("\r\r\n\r\r\nName=Intel(R) Core(TM) i5-8500 CPU @ 3.00GHz\r\r\n\r\r\n\r\r\n"),
            "Intel(R) Core(TM) i5-8500 CPU @ 3.00GHz");
  // Blank records alone hold no "Name=" line, which gives the empty text for unknown.
  EXPECT_EQ(parseWmicProcessorName("\r\r\n\r\r\n"), "");

  const MemoryFacts memory = parseWmicMemory("\r\r\nFreePhysicalMemory=8123456\r\r\nTotalVisibleMemorySize=16567296\r\r\n\r\r\n");
  EXPECT_EQ(memory.total_kib, 16567296u);
  EXPECT_EQ(memory.free_kib, 8123456u);
  // A number must fill the whole value: "12ab" counts as 0, not 12, and so does an empty value.
  const MemoryFacts garbled = parseWmicMemory("FreePhysicalMemory=12ab\nTotalVisibleMemorySize=\n");
  EXPECT_EQ(garbled.total_kib, 0u);
  EXPECT_EQ(garbled.free_kib, 0u);

  // 120 GiB in bytes, more than 32 bits can hold.
  EXPECT_EQ(parseWmicFreeSpace("\r\r\n\r\r\nFreeSpace=128849018880\r\r\n\r\r\n"), 128849018880u);
  EXPECT_EQ(parseWmicFreeSpace("\r\r\nNo Instance(s) Available.\r\r\n"), 0u);
}

TEST(WmicOutput, LastAdapterNameAndLargestMemory) {
  const GraphicsFacts two = parseWmicGraphics(
      "\r\r\n\r\r\nAdapterRAM=2147483648\r\r\nName=NVIDIA GeForce GTX 1050\r\r\n\r\r\n\r\r\n"
      "AdapterRAM=536870912\r\r\nName=Intel(R) UHD Graphics 630\r\r\n\r\r\n");
  // The name comes from the second adapter and the memory from the first: 2147483648 bytes are
  // 2048 MiB.
  EXPECT_EQ(two.name, "Intel(R) UHD Graphics 630");
  EXPECT_EQ(two.memory_mib, 2048);
  // Remainders are dropped: 4 GiB reported as the largest 32-bit value.
  EXPECT_EQ(parseWmicGraphics("AdapterRAM=4293918720\nName=Radeon\n").memory_mib, 4095);
  EXPECT_EQ(parseWmicGraphics("AdapterRAM=1073741824\n").name, "");
}

TEST(ScriptOutput, DropsBlankLinesAndTheNameHeader) {
  EXPECT_EQ(parseScriptLines("Name\r\n\r\n  HP LaserJet Pro M404n  \r\nSamsung M2020 Series\r\n\r\n"),
            (std::vector<std::string>{"HP LaserJet Pro M404n", "Samsung M2020 Series"}));
  // The last line counts even without a newline after it.
  EXPECT_EQ(parseScriptLines("DELL U2415 (24인치)\n일반 모니터"), (std::vector<std::string>{"DELL U2415 (24인치)", "일반 모니터"}));
  // A header with nothing below it is nullopt, not an empty list, so the caller sees it as
  // unknown.
  EXPECT_EQ(parseScriptLines("\r\nName\r\n\r\n"), std::nullopt);
  EXPECT_EQ(parseScriptLines(""), std::nullopt);
}

TEST(WindowsProbes, ScriptsTravelAsBase64OfUtf16) {
  const auto argv = encodedPowerShellArgv("$x = '모'");
  // ASSERT, because the lines below index the vector and would read past a shorter one.
  ASSERT_EQ(argv.size(), 4u);
  EXPECT_EQ(argv[0], "powershell");
  EXPECT_EQ(argv[1], "-NoProfile");
  EXPECT_EQ(argv[2], "-EncodedCommand");
  // The UTF-16LE bytes of the text, in Base64 (모 is U+BAA8).
  EXPECT_EQ(argv[3], "JAB4ACAAPQAgACcAqLonAA==");
  EXPECT_NE(windowsMonitorScript().find("'일반 모니터'"), std::string::npos);
  // Holds the script to the word list that isVirtualPrinter() uses on Linux.
  EXPECT_NE(windowsPrinterScript().find("PDF|OneNote|XPS|Fax|Send To|Microsoft|Root|Software"), std::string::npos);
}

TEST(WindowsProbes, FailingCommandsGiveNeutralValues) {
  std::vector<std::vector<std::string>> ran;
  // Supplies the facts that need no command. Only hostName() has a telling value, which is checked
  // below to come through unchanged.
  class NoHost : public MachineInfo {
   public:
    std::string hostName() override { return "host"; }
    std::string ipAddress() override { return ""; }
    std::string macAddress() override { return ""; }
    int logicalProcessors() override { return 4; }
    std::string processorName() override { return ""; }
    MemoryFacts memory() override { return {}; }
    GraphicsFacts graphics() override { return {}; }
    uint64_t diskFreeBytes() override { return 0; }
    std::optional<std::vector<std::string>> printers() override { return std::nullopt; }
    std::optional<std::vector<std::string>> monitors() override { return std::nullopt; }
  } host;
  WmicMachineInfo info(
      [&](const base::ProcessOptions& o) {
        ran.push_back(o.argv);
        base::ProcessResult r;
        r.exit_code = 1;
        // Each parser would find something to take in this text. Neutral results therefore show
        // that the output of a failed command is thrown away, not merely that nothing matched.
        r.out = "Name=should not be read\nTotalVisibleMemorySize=100\nFreeSpace=100\nHP\n";
        return r;
      },
      host);
  EXPECT_EQ(info.processorName(), "");
  EXPECT_EQ(info.memory().total_kib, 0u);
  EXPECT_EQ(info.graphics().name, "");
  EXPECT_EQ(info.diskFreeBytes(), 0u);
  EXPECT_EQ(info.printers(), std::nullopt);
  EXPECT_EQ(info.monitors(), std::nullopt);
  EXPECT_EQ(info.hostName(), "host");
  // One command for each of the six probes above, and none for the host name. The index 3 below
  // relies on diskFreeBytes() being the fourth call.
  ASSERT_EQ(ran.size(), 6u);
  EXPECT_EQ(ran[3], wmicDiskArgv());
  EXPECT_EQ(ran[3][3], "DeviceID='C:'");
}

TEST(ProcFiles, CpuInfoAndMemInfo) {
  EXPECT_EQ(parseCpuInfoModelName("processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Xeon(R) CPU @ 2.20GHz\n"
                                  "processor\t: 1\nmodel name\t: other\n"),
            "Intel(R) Xeon(R) CPU @ 2.20GHz");
  // Some processors list no "model name" at all, and then the answer is empty.
  EXPECT_EQ(parseCpuInfoModelName("processor\t: 0\nBogoMIPS\t: 50.00\nFeatures\t: fp asimd\n"), "");
  const MemoryFacts m = parseMemInfo("MemTotal:       16384000 kB\nMemFree:         1000000 kB\nMemAvailable:    8192000 kB\n");
  EXPECT_EQ(m.total_kib, 16384000u);
  // The 1000000 kB of MemFree must not be taken for the free memory.
  EXPECT_EQ(m.free_kib, 8192000u);
}

TEST(NvidiaSmi, NamesWithCommasAndTwoCards) {
  const GraphicsFacts g = parseNvidiaSmi("NVIDIA GeForce RTX 3060, 12288\nNVIDIA T400, 2048\n");
  // The last card gives the name while the first, with 12288 MiB, gives the memory.
  EXPECT_EQ(g.name, "NVIDIA T400");
  EXPECT_EQ(g.memory_mib, 12288);
  EXPECT_EQ(parseNvidiaSmi("No devices were found\n").name, "");
}

// Builds the 128 bytes of an EDID block with just the parts parseEdid() reads: the header, the
// size, and descriptors at 54, 72 and 90. Width and height must fit one byte each. An empty name
// leaves out the name descriptor.
std::string edidBlock(int width_cm, int height_cm, const std::string& name) {
  std::string e(128, '\0');
  const unsigned char header[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  for (size_t i = 0; i < 8; ++i) e[i] = static_cast<char>(header[i]);
  e[21] = static_cast<char>(width_cm);
  e[22] = static_cast<char>(height_cm);
  e[54] = 0x02;  // a detailed timing comes first
  e[55] = 0x3A;
  // This block starts with two zeros as a name block does, so only its tag keeps it from being
  // read as one.
  e[72 + 3] = static_cast<char>(0xFD);  // range limits, not a name
  if (!name.empty()) {
    e[90 + 3] = static_cast<char>(0xFC);
    // The line feed ends the name and spaces fill up the 13 bytes; the parser must drop both.
    std::string text = name + "\n";
    text.resize(13, ' ');
    e.replace(95, 13, text);
  }
  return e;
}

TEST(Edid, NameDescriptorAndSize) {
  const auto dell = parseEdid(edidBlock(53, 30, "DELL U2415"));
  ASSERT_TRUE(dell);
  EXPECT_EQ(dell->name, "DELL U2415");
  EXPECT_EQ(monitorLabel(dell->name, dell->width_cm, dell->height_cm), "DELL U2415 (24인치)");
  const auto unnamed = parseEdid(edidBlock(0, 0, ""));
  ASSERT_TRUE(unnamed);
  EXPECT_EQ(monitorLabel(unnamed->name, unnamed->width_cm, unnamed->height_cm), "일반 모니터");
  // Long enough, but with a wrong header; the next case has the right header and only 100 bytes.
  EXPECT_EQ(parseEdid(std::string(128, '\xFF')), std::nullopt);
  EXPECT_EQ(parseEdid(edidBlock(53, 30, "X").substr(0, 100)), std::nullopt);
  // A projector reports its size as 0 by 0 (unknown); a tiny panel rounds to no inches.
  EXPECT_EQ(monitorLabel("Epson", 0, 0), "Epson");
  // 1 cm is 0.39 inches and rounds to 0, so no size is shown.
  EXPECT_EQ(monitorLabel("Tiny", 1, 0), "Tiny");
  // The diagonal of 2.83 cm is 1.11 inches.
  EXPECT_EQ(monitorLabel("Half", 2, 2), "Half (1인치)");
}

// Each queue is a case of its own: a plain one, one virtual by name and driver, one repeating the
// first driver, one with an empty description, and one whose queue name alone holds a listed word.
constexpr char kLpstat[] =
    "printer HP_LaserJet_M404 is idle.  enabled since Tue 15 Dec 2026 09:00:00 AM KST\n"
    "\tForm mounted:\n"
    "\tContent types: any\n"
    "\tDescription: HP LaserJet Pro M404n\n"
    "\tAlerts: none\n"
    "\tLocation: 3층 교무실\n"
    "\tInterface: /etc/cups/ppd/HP_LaserJet_M404.ppd\n"
    "\tUsers allowed:\n"
    "\t\t(all)\n"
    "printer PDF is idle.  enabled since Tue 15 Dec 2026 09:00:00 AM KST\n"
    "\tDescription: Generic CUPS-PDF Printer\n"
    "printer Copy_Room is idle.  enabled since Tue 15 Dec 2026 09:00:00 AM KST\n"
    "\tDescription: HP LaserJet Pro M404n\n"
    "printer Samsung disabled since Tue 15 Dec 2026 09:00:00 AM KST -\n"
    "\treason unknown\n"
    "\tDescription: \n"
    "printer Office_Fax is idle.  enabled since Tue 15 Dec 2026 09:00:00 AM KST\n"
    "\tDescription: Brother MFC\n";

TEST(Lpstat, DriversOrNamesWithoutVirtualPrintersOrRepeats) {
  // Copy_Room merges into the first entry, Samsung falls back to its queue name, and Office_Fax
  // goes although its driver looks real.
  EXPECT_EQ(parseLpstatPrinters(kLpstat), (std::vector<std::string>{"HP LaserJet Pro M404n", "Samsung"}));
  EXPECT_EQ(parseLpstatPrinters("printer PDF is idle.\n\tDescription: PDF\n"
                                "printer Microsoft_Print_to_PDF is idle.\n\tDescription: Microsoft Print to PDF\n"),
            std::nullopt);
  EXPECT_EQ(parseLpstatPrinters(""), std::nullopt);
}

// A folder of its own under the temporary directory, removed with the object. The random name
// keeps test runs at the same time apart.
class FakeRoot {
 public:
  // Only chooses the path; the first write() creates the folder.
  FakeRoot() : path_(std::filesystem::temp_directory_path() / ("machine_info_" + base::newUuid())) {}
  ~FakeRoot() { std::filesystem::remove_all(path_); }
  void write(const std::string& relative, const std::string& bytes) const {
    std::filesystem::create_directories((path_ / relative).parent_path());
    // The unnamed stream closes at the end of the statement, so the bytes are on disk before a
    // probe reads them.
    std::ofstream(path_ / relative, std::ios::binary) << bytes;
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A runner for commands that could not be started: graphics() then turns to the files under root_,
// and printers() gives nullopt.
base::ProcessResult notInstalled(const base::ProcessOptions& o) {
  base::ProcessResult r;
  r.error = "exec: \"" + o.argv[0] + "\": executable file not found in $PATH";
  return r;
}

TEST(LinuxMachineInfo, DrmMonitorsAndVideoMemory) {
  FakeRoot root;
  root.write("sys/class/drm/card0-HDMI-A-1/edid", edidBlock(53, 30, "DELL U2415"));
  root.write("sys/class/drm/card0-DP-1/edid", "");  // nothing plugged in
  root.write("sys/class/drm/card0-eDP-1/edid", edidBlock(31, 17, ""));
  root.write("sys/class/drm/card0/device/mem_info_vram_total", "8573157376\n");
  root.write("sys/class/drm/card0/device/product_name", "Radeon RX 6600\n");
  root.write("proc/meminfo", "MemTotal:       16384000 kB\nMemAvailable:    8192000 kB\n");
  LinuxMachineInfo info(notInstalled, root.path());
  // Connectors come in character order, where "HDMI" sorts before "eDP". 31 by 17 cm is 35.4 cm
  // across, or 13.9 inches, and the empty DP-1 file adds nothing.
  EXPECT_EQ(info.monitors(), (std::vector<std::string>{"DELL U2415 (24인치)", "일반 모니터 (14인치)"}));
  const GraphicsFacts g = info.graphics();
  EXPECT_EQ(g.name, "Radeon RX 6600");
  EXPECT_EQ(g.memory_mib, 8176);
  EXPECT_EQ(info.memory().total_kib, 16384000u);
  EXPECT_EQ(info.printers(), std::nullopt);

  // With no files at all the probes answer unknown instead of failing.
  LinuxMachineInfo bare(notInstalled, root.path() / "nothing");
  EXPECT_EQ(bare.monitors(), std::nullopt);
  EXPECT_EQ(bare.graphics().name, "");
  EXPECT_EQ(bare.processorName(), "");
}

TEST(LinuxMachineInfo, ThisMachinesOwnFacts) {
  LinuxMachineInfo info(notInstalled);
  EXPECT_GE(info.logicalProcessors(), 1);
  EXPECT_FALSE(info.hostName().empty());
  EXPECT_GT(info.memory().total_kib, 0u);
  EXPECT_GT(info.diskFreeBytes(), 0u);
  const std::string mac = info.macAddress();
  if (!mac.empty()) {
    // Pairs joined by colons take 3n - 1 characters, as the 17 of a six-byte address, so the
    // remainder is 2.
    EXPECT_EQ(mac.size() % 3, 2u);
    EXPECT_NE(mac, "00:00:00:00:00:00");
  }
  // rfind gives 0 only when the text starts with "127."; an empty address passes too.
  EXPECT_NE(info.ipAddress().rfind("127.", 0), 0u);
}

}  // namespace
}  // namespace kestrowan::platform
