/*
 * Tells virtual printers from real ones by the words in their names, and words a monitor's label
 * from its size.
 */
#include "platform/machine_info.h"

#include <cmath>

#include "base/utf8_text.h"

namespace kestrowan::platform {

namespace {
// windowsPrinterScript() holds the same words as a pattern; change both together.
constexpr const char* kVirtualPrinterWords[] = {"PDF", "OneNote", "XPS", "Fax", "Send To", "Microsoft", "Root", "Software"};
}  // namespace

bool isVirtualPrinter(const std::string& name, const std::string& driver) {
  for (const char* word : kVirtualPrinterWords) {
    if (base::containsFold(name, word) || base::containsFold(driver, word)) return true;
  }
  return false;
}

std::string monitorLabel(const std::string& name, int width_cm, int height_cm) {
  const std::string shown = name.empty() ? "일반 모니터" : name;
  if (width_cm <= 0) return shown;
  const double diagonal_cm = std::sqrt(double(width_cm) * width_cm + double(height_cm) * height_cm);
  // 53 by 30 cm has a diagonal of 60.9 cm, or 23.98 inches, shown as 24.
  const long inches = std::lround(diagonal_cm / 2.54);
  if (inches <= 0) return shown;
  return shown + " (" + std::to_string(inches) + "인치)";
}

}  // namespace kestrowan::platform
