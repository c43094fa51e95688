#include "platform/window/gtk_dialogs.h"

#include <gtk/gtk.h>

#include <cctype>

namespace kestrowan::platform {
namespace {

constexpr char kDialogUnavailable[] = "the window is closed";

struct Pending {
  std::shared_ptr<GtkReply<DialogResult>> reply;
  bool many = false;
};

std::vector<std::string> splitPatterns(const std::string& patterns) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= patterns.size()) {
    size_t end = patterns.find(';', start);
    if (end == std::string::npos) end = patterns.size();
    std::string one = patterns.substr(start, end - start);
    while (!one.empty() && one.front() == ' ') one.erase(0, 1);
    while (!one.empty() && one.back() == ' ') one.pop_back();
    if (!one.empty()) out.push_back(one);
    start = end + 1;
  }
  return out;
}

std::vector<std::string> chosenPaths(GtkFileChooser* chooser, bool many) {
  std::vector<std::string> paths;
  if (many) {
    GSList* files = gtk_file_chooser_get_filenames(chooser);
    for (GSList* it = files; it; it = it->next) {
      paths.emplace_back(static_cast<char*>(it->data));
      g_free(it->data);
    }
    g_slist_free(files);
  } else if (gchar* file = gtk_file_chooser_get_filename(chooser)) {
    paths.emplace_back(file);
    g_free(file);
  }
  return paths;
}

void onResponse(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  DialogResult result;
  if (response == GTK_RESPONSE_ACCEPT) result.paths = chosenPaths(GTK_FILE_CHOOSER(dialog), pending->many);
  pending->reply->set(std::move(result));
  g_object_unref(dialog);
}

GtkFileChooserNative* buildChooser(GtkWindow* parent, bool save, bool many, const DialogOptions& options) {
  const char* title = options.title.empty() ? nullptr : options.title.c_str();
  GtkFileChooserNative* native = gtk_file_chooser_native_new(
      title, parent, save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_select_multiple(chooser, many);
  for (const FileFilter& f : options.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.display_name.c_str());
    for (const std::string& one : splitPatterns(f.pattern)) {
      gtk_file_filter_add_pattern(filter, caseInsensitivePattern(one == "*.*" ? "*" : one).c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);  // the chooser takes the floating reference
  }
  if (!options.default_directory.empty()) {
    gtk_file_chooser_set_current_folder(chooser, options.default_directory.c_str());
  }
  if (save) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!options.default_filename.empty()) gtk_file_chooser_set_current_name(chooser, options.default_filename.c_str());
  }
  return native;
}

}  // namespace

std::string caseInsensitivePattern(const std::string& pattern) {
  std::string out;
  for (const char c : pattern) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x80 && std::isalpha(u)) {
      out += '[';
      out += static_cast<char>(std::tolower(u));
      out += static_cast<char>(std::toupper(u));
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

GtkDialogs::GtkDialogs(std::shared_ptr<GtkLoop> loop, GtkWindow* parent) : loop_(std::move(loop)), parent_(parent) {}

DialogResult GtkDialogs::openFile(const DialogOptions& options) { return show(Kind::kOpen, options); }
DialogResult GtkDialogs::openMultipleFiles(const DialogOptions& options) { return show(Kind::kOpenMany, options); }
DialogResult GtkDialogs::saveFile(const DialogOptions& options) { return show(Kind::kSave, options); }

DialogResult GtkDialogs::show(Kind kind, const DialogOptions& options) {
  const bool save = kind == Kind::kSave;
  const bool many = kind == Kind::kOpenMany;
  if (loop_->onLoopThread()) {
    // Already on the GTK thread: a nested loop keeps the window alive while the dialog is open.
    GtkFileChooserNative* native = buildChooser(parent_, save, many, options);
    DialogResult result;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(native)) == GTK_RESPONSE_ACCEPT) {
      result.paths = chosenPaths(GTK_FILE_CHOOSER(native), many);
    }
    g_object_unref(native);
    return result;
  }
  auto reply = std::make_shared<GtkReply<DialogResult>>();
  const bool posted = loop_->post([this, reply, save, many, options] {
    GtkFileChooserNative* native = buildChooser(parent_, save, many, options);
    auto pending = std::make_unique<Pending>(Pending{reply, many});
    g_signal_connect(native, "response", G_CALLBACK(onResponse), pending.release());
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
  });
  if (!posted) return {{}, kDialogUnavailable};
  if (auto result = reply->wait(*loop_)) return std::move(*result);
  return {{}, kDialogUnavailable};
}

}  // namespace kestrowan::platform
