/*
 * Drives TrayMenu against a fake tray whose loop runs on a std::async thread while the test thread
 * plays the user. A test waits for the ready flag and pushes clicks by label; the menu's click
 * thread takes them from a locked queue. The quit click comes back as quit(), which ends the loop
 * and, through it, the click thread. Counters in a fake window context show what reached the
 * shell.
 */
#include "core/tray_menu.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "platform/scripted_dialogs.h"
#include "platform/tray_icon.h"
#include "tests/fakes/eventually.h"

namespace kestrowan::core {
namespace {

using namespace std::chrono_literals;

class CountingContext : public platform::WindowContext {
 public:
  void emitEvent(const std::string&, const base::Json&) override {}
  void showWindow() override { ++shows; }
  void setAlwaysOnTop(bool) override {}
  void quit() override { ++quits; }
  platform::Dialogs& dialogs() override { return dialogs_; }
  // Atomic because the click thread raises shows and the loop thread raises quits while the test
  // thread reads both.
  std::atomic<int> shows{0};
  std::atomic<int> quits{0};

 private:
  platform::ScriptedDialogs dialogs_;
};

// A tray whose clicks the test makes.
class FakeTray : public platform::Tray {
 public:
  void run(std::function<void()> on_ready, std::function<void()> on_exit) override {
    on_ready();
    // Set after on_ready has returned, so a test that has seen it can read icon, title, tooltip
    // and items without the lock.
    ready = true;
    {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [&] { return quit_; });
      // Lets waitClick() return; otherwise it would block for good and TrayMenu::run() could not
      // join its click thread.
      ended_ = true;
      cv_.notify_all();
    }
    on_exit();
  }
  void setIcon(std::string_view png) override { icon = std::string(png); }
  void setTitle(const std::string& t) override { title = t; }
  void setTooltip(const std::string& t) override { tooltip = t; }
  int addMenuItem(const std::string& t, const std::string& tip) override {
    items.emplace_back(t, tip);
    return static_cast<int>(items.size()) - 1;
  }
  std::optional<int> waitClick() override {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return !clicks_.empty() || ended_; });
    // Queued clicks are handed out before the end is reported, so a click made just before the
    // loop ended still arrives.
    if (clicks_.empty()) return std::nullopt;
    const int id = clicks_.front();
    clicks_.pop_front();
    return id;
  }
  void quit() override {
    std::lock_guard lock(mu_);
    quit_ = true;
    cv_.notify_all();
  }
  void click(const std::string& label) {
    // The position in items is the id that addMenuItem() returned, which is what TrayMenu compares
    // a click with.
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].first == label) {
        std::lock_guard lock(mu_);
        clicks_.push_back(static_cast<int>(i));
        cv_.notify_all();
        return;
      }
    }
    ADD_FAILURE() << "no item " << label;
  }

  std::atomic<bool> ready{false};
  std::string icon, title, tooltip;
  std::vector<std::pair<std::string, std::string>> items;

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<int> clicks_;
  bool quit_ = false;
  bool ended_ = false;
};

using kestrowan::testing::eventually;

TEST(TrayMenuTest, ShowsIconAndTheTwoItems) {
  AppState state;
  FakeTray tray;
  TrayMenu menu(state, tray);
  // The future is declared last and so destroyed first; a std::async future blocks there until
  // run() is done with menu and tray.
  auto loop = std::async(std::launch::async, [&] { menu.run(); });
  ASSERT_TRUE(eventually([&] { return tray.ready.load(); }));
  ASSERT_EQ(tray.items.size(), 2u);
  EXPECT_EQ(tray.icon, std::string(platform::trayIconPng()));
  EXPECT_EQ(tray.icon.substr(1, 3), "PNG");
  EXPECT_EQ(tray.title, "kestrowan");
  EXPECT_EQ(tray.tooltip, "kestrowan 교사용 앱");
  EXPECT_EQ(tray.items[0], std::make_pair(std::string("열기"), std::string("앱 화면을 엽니다")));
  EXPECT_EQ(tray.items[1], std::make_pair(std::string("완전 종료"), std::string("앱을 완전히 종료합니다")));
  tray.click("완전 종료");
  EXPECT_EQ(loop.wait_for(2s), std::future_status::ready);
}

TEST(TrayMenuTest, OpenShowsTheWindowAndQuitEndsLoopAndShell) {
  AppState state;
  auto ctx = std::make_shared<CountingContext>();
  state.setCtx(ctx);
  FakeTray tray;
  TrayMenu menu(state, tray);
  auto loop = std::async(std::launch::async, [&] { menu.run(); });
  ASSERT_TRUE(eventually([&] { return tray.ready.load(); }));

  tray.click("열기");
  tray.click("열기");
  EXPECT_TRUE(eventually([&] { return ctx->shows == 2; }));
  EXPECT_EQ(ctx->quits, 0);

  tray.click("완전 종료");
  ASSERT_EQ(loop.wait_for(2s), std::future_status::ready);
  // run() returns after the exit callback, so the count is final once the future is ready.
  EXPECT_EQ(ctx->quits, 1);
}

TEST(TrayMenuTest, WithoutWindowContextClicksDoNothingButQuitStillEndsTheLoop) {
  AppState state;
  FakeTray tray;
  TrayMenu menu(state, tray);
  auto loop = std::async(std::launch::async, [&] { menu.run(); });
  ASSERT_TRUE(eventually([&] { return tray.ready.load(); }));
  tray.click("열기");
  tray.click("완전 종료");
  EXPECT_EQ(loop.wait_for(2s), std::future_status::ready);
}

TEST(TrayMenuTest, ShowWindowOperationNeedsTheContext) {
  AppState state;
  WindowOperations window(state);
  window.ShowWindow();  // no context yet: nothing happens
  auto ctx = std::make_shared<CountingContext>();
  state.setCtx(ctx);
  window.ShowWindow();
  EXPECT_EQ(ctx->shows, 1);
}

}  // namespace
}  // namespace kestrowan::core
