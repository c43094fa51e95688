/*
 * Answers calls, gets and puts by name, as a word processor's automation object would, by working
 * on an in-memory document. The objects handed out share one EngineState, so an item stored
 * through a parameter set is seen by the action run next, and Quit on the main object also stops
 * the actions. The usual path is Open, GetDefault to empty an item set, SetItem or put to fill it,
 * then Execute, which turns the items into a call on the document. Saves go through writeFile,
 * which leaves the error number for a later property read.
 */
#include "hwp/hwpx_automation.h"

#include <utf8.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>

#include "base/whole_file.h"
#include "hwp/engine_document.h"
#include "hwp/hwpx_layout.h"

namespace kestrowan::hwp {
namespace {

namespace fs = std::filesystem;

// The failure answered after Quit by the main object and by Actions::call.
constexpr const char* kReleased = "The object invoked has disconnected from its clients.";
constexpr const char* kVersion = "1.0.0";

// Held by shared_ptr, so actions and parameter sets keep working when the caller has let the main
// object go.
struct EngineState {
  std::shared_ptr<EngineWatch> watch;
  std::optional<EngineDocument> doc;
  std::shared_ptr<DocumentBudget> budget;
  std::string open_failure;
  int save_failure = 0;
  int replaced = 0;
  // The pages of the document as it stands; dropped by every change.
  std::shared_ptr<const HwpxLayout> layout;
  // Index of the section that PageSetup reads and writes; a successful open sets it back to 0.
  size_t section = 0;
  // Set by MovePos code 3 alone; InsertText is refused without it.
  bool at_end = false;
  bool alive = true;
  // Items of the parameter sets by set name; shared by a set and its HSet.
  std::map<std::string, std::map<std::string, Variant>> items;
};
using StatePtr = std::shared_ptr<EngineState>;

DispatchResult ok(Variant v = std::monostate{}) { return {std::move(v), ""}; }
DispatchResult fail(const std::string& why) { return {std::monostate{}, why}; }

// A missing argument and one that is not text both read as empty, so callers need not check the
// argument count.
std::string textArg(const std::vector<Variant>& args, size_t i) {
  if (i < args.size())
    if (const auto* s = std::get_if<std::string>(&args[i])) return *s;
  return {};
}

// Brings the integer and bool alternatives to one type; text and objects give nullopt, which
// callers can tell from a real 0.
std::optional<int64_t> intOf(const Variant& v) {
  if (const auto* i = std::get_if<int32_t>(&v)) return *i;
  if (const auto* l = std::get_if<int64_t>(&v)) return *l;
  if (const auto* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
  return std::nullopt;
}

std::string textItem(const std::map<std::string, Variant>& items, const std::string& key) {
  auto it = items.find(key);
  if (it == items.end()) return {};
  if (const auto* s = std::get_if<std::string>(&it->second)) return *s;
  return {};
}

// The new document is built before the state is touched, so a failed open leaves the previous
// document, layout and position in place. Only open_failure changes: it is cleared first and stays
// empty when the file cannot be read.
bool openDocument(EngineState& state, const std::string& path) {
  state.open_failure.clear();
  const auto bytes = base::readWholeFile(path, kHwpxMaxArchiveBytes);
  if (!bytes) return false;
  std::shared_ptr<const std::atomic<bool>> given_up;
  {
    // watchJob replaces the pointer under the same lock, so it is copied here and the lock is let
    // go before the long parse.
    std::lock_guard lock(state.watch->mu);
    given_up = state.watch->given_up;
  }
  auto budget = std::make_shared<DocumentBudget>(state.watch->budget_bytes, given_up, state.watch->slow_stage);
  auto doc = EngineDocument::fromBytes(*bytes, budget);
  if (!doc) {
    state.open_failure = budget->reason();
    return false;
  }
  state.doc = std::move(doc);
  state.budget = std::move(budget);
  // The cached pages and the position belong to the document just replaced.
  state.layout.reset();
  state.section = 0;
  state.at_end = false;
  return true;
}

bool writeFile(EngineState& state, const std::string& path, const std::string& bytes) {
  int error = 0;
  const bool written = base::replaceWholeFile(path, bytes, 0600, nullptr, &error);
  state.save_failure = written ? 0 : error;
  return written;
}

// The mark FF FE comes first, then each unit with its low byte in front: U+B05D becomes 5D B0. A
// character above U+FFFF is a surrogate pair and takes four bytes.
std::string utf16le(const std::string& text) {
  std::u16string units;
  utf8::utf8to16(text.begin(), text.end(), std::back_inserter(units));
  std::string out("\xFF\xFE", 2);
  for (char16_t u : units) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  }
  return out;
}

// Needs an open document. The reference holds until something resets state.layout, so it must not
// be kept across an edit.
const HwpxLayout& layoutOf(EngineState& state) {
  if (!state.layout) state.layout = std::make_shared<const HwpxLayout>(state.doc->model());
  return *state.layout;
}

// A layout that spent the budget refuses the document as its open would have, under the same
// property.
bool spent(EngineState& state) {
  if (!state.budget || !state.budget->spent()) return false;
  state.open_failure = state.budget->reason();
  return true;
}

// Making the PDF can use up the budget, so that is checked before the bytes are used; a result
// made on a spent budget is not written.
bool savePdf(EngineState& state, const std::string& path) {
  state.save_failure = 0;
  std::optional<std::string> bytes = layoutOf(state).pdf();
  if (spent(state)) return false;
  return bytes && writeFile(state, path, *bytes);
}

// One file per page beside the output, named after it with a four-digit number ("out0001.png"),
// so the output path itself is never one of them.
bool savePageImages(EngineState& state, const std::string& path) {
  state.save_failure = 0;
  if (path.empty()) return false;
  const HwpxLayout& layout = layoutOf(state);
  const fs::path target = fs::absolute(path);
  const std::string stem = target.stem().string(), ext = target.extension().string();
  if (spent(state)) return false;
  // Pages are rendered and written one at a time. A failure or a spent budget ends the export and
  // leaves the pages already written on disk. For out.png the third page has i = 2 and becomes
  // out0003.png.
  for (int i = 0; i < layout.pageCount(); ++i) {
    if (spent(state)) return false;
    std::optional<std::string> png = layout.pagePng(i);
    char number[16];
    std::snprintf(number, sizeof number, "%04d", i + 1);
    if (!png || !writeFile(state, (target.parent_path() / (stem + number + ext)).string(), *png)) return false;
  }
  // An export of no pages counts as failed.
  return layout.pageCount() > 0;
}

// An unknown format, PDF included, leaves bytes empty and answers false with save_failure still 0,
// so a nonzero error number means that a write was tried.
bool saveDocument(EngineState& state, const std::string& path, const std::string& format) {
  state.save_failure = 0;
  if (!state.doc) return false;
  std::optional<std::string> bytes;
  // A binary HWP is written back as one for "HWP"; an HWPX stays HWPX either way.
  if (format == "HWPX" || format == "HWP") bytes = state.doc->toBytes(format);
  else if (format == "TXT" || format == "TEXT") bytes = state.doc->text();
  else if (format == "UTF8") bytes = "\xEF\xBB\xBF" + state.doc->text();
  else if (format == "UNICODE") bytes = utf16le(state.doc->text());
  return bytes && writeFile(state, path, *bytes);
}

// A view of one named item map in the shared state, not a container of its own: HSecDef and its
// HSet reach the same map, so what one stores the other reads. The prefix serves the sub-object
// PageDef, where putting GutterType stores PageDef.GutterType under HSecDef.
class ItemsObject : public Dispatch {
 public:
  ItemsObject(StatePtr state, std::string set, std::string prefix = "")
      : state_(std::move(state)), set_(std::move(set)), prefix_(std::move(prefix)) {}
  const std::string& setName() const { return set_; }
  DispatchResult call(const std::string& member, const std::vector<Variant>& args) override {
    // Another argument count, or a name that is not text, stores nothing and still answers
    // success.
    if (member == "SetItem" && args.size() == 2) {
      if (const auto* name = std::get_if<std::string>(&args[0])) items()[prefix_ + *name] = args[1];
    }
    return ok();
  }
  DispatchResult get(const std::string& property) override {
    if (property == "HSet" && prefix_.empty()) return ok(DispatchPtr(std::make_shared<ItemsObject>(state_, set_)));
    if (property == "PageDef" && set_ == "HSecDef" && prefix_.empty())
      return ok(DispatchPtr(std::make_shared<ItemsObject>(state_, set_, "PageDef.")));
    // Reading an item that was not set is a failure, while a put creates it.
    auto it = items().find(prefix_ + property);
    if (it == items().end()) return fail("Unknown name.");
    return ok(it->second);
  }
  DispatchResult put(const std::string& property, const Variant& value) override {
    items()[prefix_ + property] = value;
    return ok();
  }

 private:
  std::map<std::string, Variant>& items() { return state_->items[set_]; }
  StatePtr state_;
  std::string set_;
  std::string prefix_;
};

// Makes a new view at each get; nothing is lost by that, as the items live in the state.
class ParameterSets : public Dispatch {
 public:
  explicit ParameterSets(StatePtr state) : state_(std::move(state)) {}
  DispatchResult call(const std::string&, const std::vector<Variant>&) override { return ok(); }
  DispatchResult get(const std::string& property) override {
    for (const char* known : {"HFileOpenSave", "HSecDef", "HFindReplace", "HInsertText", "HPrint"})
      if (property == known) return ok(DispatchPtr(std::make_shared<ItemsObject>(state_, property)));
    return fail("Unknown name.");
  }
  DispatchResult put(const std::string&, const Variant&) override { return ok(); }

 private:
  StatePtr state_;
};

// GetDefault has to come before the items are filled, because it empties the set. Execute reads
// whatever the set holds, including items of an earlier run if GetDefault was left out.
class Actions : public Dispatch {
 public:
  explicit Actions(StatePtr state) : state_(std::move(state)) {}
  DispatchResult call(const std::string& member, const std::vector<Variant>& args) override {
    if (!state_->alive) return fail(kReleased);
    const std::string action = textArg(args, 0);
    // The action's own set is used unless the second argument is one of our item sets; then the
    // name of that set decides which map is read.
    std::string set = defaultSet(action);
    if (args.size() > 1)
      if (const auto* d = std::get_if<DispatchPtr>(&args[1]))
        if (const auto* items = dynamic_cast<const ItemsObject*>(d->get())) set = items->setName();
    if (set.empty()) return ok(false);
    auto& items = state_->items[set];
    if (member == "GetDefault") {
      items.clear();
      // Puts in the current value, so a caller can read the gutter before changing it. A section
      // without a known gutter type shows 0.
      if (action == "PageSetup" && state_->doc)
        items["PageDef.GutterType"] = int32_t{state_->doc->gutterType(state_->section).value_or(0)};
      return ok(true);
    }
    if (member == "Execute") return ok(execute(action, items));
    return ok();
  }
  DispatchResult get(const std::string&) override { return ok(); }
  DispatchResult put(const std::string&, const Variant&) override { return ok(); }

 private:
  static std::string defaultSet(const std::string& action) {
    if (action == "FileOpen" || action == "FileSaveAs_S") return "HFileOpenSave";
    if (action == "PageSetup") return "HSecDef";
    if (action == "AllReplace") return "HFindReplace";
    if (action == "InsertText") return "HInsertText";
    if (action == "Print") return "HPrint";
    return {};
  }

  // FileOpen comes first, as it needs no open document and the other actions do. Saving and
  // printing return before the layout is dropped, so a PDF after a page count reuses the same
  // pages.
  bool execute(const std::string& action, std::map<std::string, Variant>& items) {
    EngineState& s = *state_;
    if (action == "FileOpen") return openDocument(s, textItem(items, "filename"));
    if (!s.doc) return false;
    if (action == "FileSaveAs_S") {
      const std::string format = textItem(items, "Format");
      // PDF and page images come only through the action, as printing and image export do.
      if (format == "PDF") return savePdf(s, textItem(items, "filename"));
      if (format == "PNG") return savePageImages(s, textItem(items, "filename"));
      return saveDocument(s, textItem(items, "filename"), format);
    }
    if (action == "Print") {
      // Printing to a file is the one print there is: the laid-out pages as a PDF.
      auto to_file = items.find("PrintToFile");
      if (to_file == items.end() || intOf(to_file->second).value_or(0) != 1) return false;
      return savePdf(s, textItem(items, "filename"));
    }
    // The actions below may edit, so the cached pages go even if nothing is changed in the end.
    s.layout.reset();
    if (action == "PageSetup") {
      if (auto it = items.find("PageDef.GutterType"); it != items.end())
        if (auto v = intOf(it->second)) s.doc->setGutterType(s.section, static_cast<int>(*v));
      return true;
    }
    if (action == "AllReplace") {
      bool match_case = false;
      if (auto it = items.find("MatchCase"); it != items.end()) match_case = intOf(it->second).value_or(0) != 0;
      // The answer is true even without a match; the count is read through LastReplaceCount.
      s.replaced = s.doc->replaceAll(textItem(items, "FindString"), textItem(items, "ReplaceString"), match_case);
      return true;
    }
    if (action == "InsertText") {
      // Only the end of the document is a place the jobs insert at.
      if (!s.at_end) return false;
      s.doc->appendText(textItem(items, "Text"));
      return true;
    }
    return false;
  }

  StatePtr state_;
};

class HwpObject : public Dispatch {
 public:
  explicit HwpObject(std::shared_ptr<EngineWatch> watch) : state_(std::make_shared<EngineState>()) {
    state_->watch = std::move(watch);
  }

  DispatchResult call(const std::string& member, const std::vector<Variant>& args) override {
    EngineState& s = *state_;
    if (!s.alive) return fail(kReleased);
    if (member == "Open") return ok(openDocument(s, textArg(args, 0)));
    if (member == "SaveAs") return ok(saveDocument(s, textArg(args, 0), textArg(args, 1)));
    // The object stays usable after Clear and can open again, while after Quit it answers
    // kReleased for good.
    if (member == "Clear") {
      s.doc.reset();
      s.layout.reset();
      s.items.clear();
      return ok(true);
    }
    if (member == "Quit") {
      s.doc.reset();
      s.alive = false;
      return ok();
    }
    if (member == "MovePos") return ok(movePos(args.empty() ? 0 : intOf(args[0]).value_or(0)));
    if (member == "PutFieldText") {
      s.layout.reset();
      // Whether the text found a place; the word processor answers nothing here.
      return ok(s.doc && s.doc->putFieldText(textArg(args, 0), textArg(args, 1)));
    }
    if (member == "RegisterModule") return ok(true);
    return ok();
  }

  DispatchResult get(const std::string& property) override {
    if (!state_->alive) return fail(kReleased);
    if (property == "Version") return ok(std::string(kVersion));
    // Lays the document out if no layout is cached, so the first read after an edit can be slow.
    if (property == "PageCount") return ok(int32_t{state_->doc ? layoutOf(*state_).pageCount() : 0});
    if (property == kOpenFailureProperty) return ok(state_->open_failure);
    if (property == kSaveFailureProperty) return ok(int32_t{state_->save_failure});
    if (property == kReplaceCountProperty) return ok(int32_t{state_->replaced});
    if (property == "HAction") return ok(DispatchPtr(std::make_shared<Actions>(state_)));
    if (property == "HParameterSet") return ok(DispatchPtr(std::make_shared<ParameterSets>(state_)));
    return ok();
  }

  DispatchResult put(const std::string&, const Variant&) override {
    if (!state_->alive) return fail(kReleased);
    return ok();
  }

 private:
  // Codes 2 and 3 go to the start and the end, 15 to the next section. With two sections, 15 moves
  // from 0 to 1 and is refused the next time, as 1 + 1 is not below 2. A refused move leaves the
  // position as it was.
  bool movePos(int64_t code) {
    EngineState& s = *state_;
    if (!s.doc) return false;
    switch (code) {
      case 2:
        s.section = 0;
        s.at_end = false;
        return true;
      case 3:
        s.section = s.doc->sectionCount() - 1;
        s.at_end = true;
        return true;
      case 15:
        if (s.section + 1 >= s.doc->sectionCount()) return false;
        ++s.section;
        s.at_end = false;
        return true;
      default:
        return false;
    }
  }

  StatePtr state_;
};

}  // namespace

// Each object gets a state of its own, but the objects made here share the watch with its budget
// size and stop mark.
DispatchPtr HwpxAutomation::create(const std::string& prog_id) {
  if (prog_id != kHwpxEngineProgId) return nullptr;
  return std::make_shared<HwpObject>(watch_);
}

// Reaches documents opened from now on; a budget made earlier was given the previous mark.
void HwpxAutomation::watchJob(std::shared_ptr<const std::atomic<bool>> given_up) {
  std::lock_guard lock(watch_->mu);
  watch_->given_up = std::move(given_up);
}

}  // namespace kestrowan::hwp
