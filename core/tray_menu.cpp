#include "core/tray_menu.h"

#include "platform/tray_icon.h"

namespace kestrowan::core {

TrayMenu::TrayMenu(const AppState& state, platform::Tray& tray) : state_(state), tray_(tray), window_(state) {}

TrayMenu::~TrayMenu() {
  // Still waiting for clicks of a loop that never ended: the process is going down anyway.
  if (click_thread_.joinable()) click_thread_.detach();
}

void TrayMenu::run() {
  tray_.run([this] { onTrayReady(); }, [this] { onTrayExit(); });
  if (click_thread_.joinable()) click_thread_.join();  // waitClick() ends with the loop
}

void TrayMenu::onTrayReady() {
  tray_.setIcon(platform::trayIconPng());
  tray_.setTitle(kTrayTitle);
  tray_.setTooltip(kTrayTooltip);
  open_item_ = tray_.addMenuItem(kTrayOpenItem, kTrayOpenTooltip);
  quit_item_ = tray_.addMenuItem(kTrayQuitItem, kTrayQuitTooltip);
  if (!click_thread_.joinable()) click_thread_ = std::thread([this] { handleClicks(); });
}

void TrayMenu::onTrayExit() {
  if (auto ctx = state_.ctx()) ctx->quit();
}

void TrayMenu::handleClicks() {
  // One click at a time, in the order they came; ends with the loop.
  while (const auto item = tray_.waitClick()) {
    if (*item == open_item_) {
      window_.ShowWindow();
    } else if (*item == quit_item_) {
      tray_.quit();
    }
  }
}

}  // namespace kestrowan::core
