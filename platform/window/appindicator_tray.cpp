#include "platform/window/appindicator_tray.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "base/blocking_queue.h"
#include "base/log.h"
#include "platform/private_dir.h"

namespace kestrowan::platform {
namespace {

constexpr char kIndicatorId[] = "kestrowan";
constexpr char kIconName[] = "kestrowan-tray";

using ClickQueue = base::BlockingQueue<int>;

// The icon's GTK objects; touched on the GTK thread only.
struct IndicatorObjects {
  AppIndicator* indicator = nullptr;
  GtkWidget* menu = nullptr;
  std::string icon_dir;
  std::string title;
  std::string tooltip;
};

// The loop's end, shared with the thread in run() so the tray may be destroyed while it waits.
struct LoopEnd {
  std::mutex mu;
  std::condition_variable cv;
  bool quit = false;
  bool abandoned = false;  // the tray itself is gone: run() returns without its exit callback
};

struct ClickTarget {
  std::shared_ptr<ClickQueue> clicks;
  int id;
};

void onItemActivated(GtkMenuItem*, gpointer data) {
  const auto* target = static_cast<ClickTarget*>(data);
  target->clicks->tryPush(target->id);
}

void freeClickTarget(gpointer data, GClosure*) { delete static_cast<ClickTarget*>(data); }

void applyIcon(IndicatorObjects& g) {
  if (!g.indicator) return;
  if (!g.icon_dir.empty()) {
    app_indicator_set_icon_theme_path(g.indicator, g.icon_dir.c_str());
    app_indicator_set_icon_full(g.indicator, kIconName, g.tooltip.c_str());
  }
  app_indicator_set_title(g.indicator, g.title.c_str());
}

class AppIndicatorTray : public Tray {
 public:
  explicit AppIndicatorTray(std::shared_ptr<GtkLoop> loop)
      : loop_(std::move(loop)),
        gtk_(std::make_shared<IndicatorObjects>()),
        clicks_(std::make_shared<ClickQueue>()),
        end_(std::make_shared<LoopEnd>()) {
    loop_->post([g = gtk_] { g->menu = GTK_WIDGET(g_object_ref_sink(gtk_menu_new())); });
  }

  ~AppIndicatorTray() override {
    clicks_->close();
    std::lock_guard lock(end_->mu);
    end_->abandoned = true;
    end_->cv.notify_all();
  }

  void run(std::function<void()> on_ready, std::function<void()> on_exit) override {
    // Only these copies are used after the wait: the tray may be gone by then.
    const auto loop = loop_;
    const auto gtk = gtk_;
    const auto clicks = clicks_;
    const auto end = end_;
    if (on_ready) on_ready();
    loop->post([g = gtk] {
      // Without a notification-area host the indicator stays invisible and the program runs on.
      g->indicator = app_indicator_new(kIndicatorId, g->icon_dir.empty() ? "" : kIconName,
                                       APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
      applyIcon(*g);
      app_indicator_set_menu(g->indicator, GTK_MENU(g->menu));
      app_indicator_set_status(g->indicator, APP_INDICATOR_STATUS_ACTIVE);
    });
    bool abandoned = false;
    {
      std::unique_lock lock(end->mu);
      end->cv.wait(lock, [&] { return end->quit || end->abandoned; });
      abandoned = end->abandoned;
    }
    loop->post([g = gtk] {
      if (g->indicator) {
        app_indicator_set_status(g->indicator, APP_INDICATOR_STATUS_PASSIVE);
        g_object_unref(g->indicator);
        g->indicator = nullptr;
      }
    });
    clicks->close();
    if (!abandoned && on_exit) on_exit();
  }

  void setIcon(std::string_view png) override {
    // The indicator takes icons by name from a folder, so the embedded picture goes into a private one.
    const std::filesystem::path dir = privateRuntimeDir() / "kestrowan-icons";
    if (auto err = ensurePrivateDir(dir)) {
      base::logf("tray icon: {}", *err);
      return;
    }
    std::ofstream out(dir / (std::string(kIconName) + ".png"), std::ios::binary | std::ios::trunc);
    out.write(png.data(), static_cast<std::streamsize>(png.size()));
    if (!out.flush()) return;
    loop_->post([g = gtk_, dir = dir.string()] {
      g->icon_dir = dir;
      applyIcon(*g);
    });
  }

  void setTitle(const std::string& title) override {
    loop_->post([g = gtk_, title] {
      g->title = title;
      applyIcon(*g);
    });
  }

  void setTooltip(const std::string& tooltip) override {
    // The indicator protocol carries no tooltip; the text becomes the icon's description,
    // which hosts show or read out instead.
    loop_->post([g = gtk_, tooltip] {
      g->tooltip = tooltip;
      applyIcon(*g);
    });
  }

  int addMenuItem(const std::string& title, const std::string& tooltip) override {
    int id = 0;
    {
      std::lock_guard lock(mu_);
      id = next_id_++;
    }
    loop_->post([g = gtk_, clicks = clicks_, id, title, tooltip] {
      GtkWidget* item = gtk_menu_item_new_with_label(title.c_str());
      gtk_widget_set_tooltip_text(item, tooltip.c_str());
      g_signal_connect_data(item, "activate", G_CALLBACK(onItemActivated), new ClickTarget{clicks, id},
                            freeClickTarget, GConnectFlags(0));
      gtk_menu_shell_append(GTK_MENU_SHELL(g->menu), item);
      gtk_widget_show(item);
    });
    return id;
  }

  std::optional<int> waitClick() override {
    const auto clicks = clicks_;  // the tray may be destroyed while this waits
    return clicks->pop();
  }

  void quit() override {
    std::lock_guard lock(end_->mu);
    end_->quit = true;
    end_->cv.notify_all();
  }

 private:
  std::shared_ptr<GtkLoop> loop_;
  std::shared_ptr<IndicatorObjects> gtk_;
  std::shared_ptr<ClickQueue> clicks_;
  std::shared_ptr<LoopEnd> end_;
  std::mutex mu_;
  int next_id_ = 0;
};

}  // namespace

std::unique_ptr<Tray> makeAppIndicatorTray(std::shared_ptr<GtkLoop> loop) {
  return std::make_unique<AppIndicatorTray>(std::move(loop));
}

}  // namespace kestrowan::platform
