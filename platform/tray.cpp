/*
 * Supplies a tray with no icon, whose calls have no effect except that menu items still get the
 * ids 0, 1, 2 in order.
 */
#include "platform/tray.h"

namespace kestrowan::platform {
namespace {

class NoTray : public Tray {
 public:
  void run(std::function<void()>, std::function<void()>) override {}
  void setIcon(std::string_view) override {}
  void setTitle(const std::string&) override {}
  void setTooltip(const std::string&) override {}
  int addMenuItem(const std::string&, const std::string&) override { return next_id_++; }
  // Returns at once, so a loop that reads clicks ends on its first call.
  std::optional<int> waitClick() override { return std::nullopt; }
  void quit() override {}

 private:
  int next_id_ = 0;
};

}  // namespace

std::unique_ptr<Tray> WindowContext::makeTray() { return std::make_unique<NoTray>(); }

std::unique_ptr<Tray> makeTray(WindowContext& ctx) { return ctx.makeTray(); }

}  // namespace kestrowan::platform
