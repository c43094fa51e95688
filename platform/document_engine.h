#pragma once
// The document engine - the HWP and HWPX model and layout, the PDF reader and page renderer, the
// ODT reader, the PNG writer - lives in a module of its own (libkestrowan_documents.so beside the
// executable), loaded on first use: a start that converts nothing maps and binds none of poppler,
// cairo, pango, libzip and the rest. The module resolves the program's own symbols (logger,
// budget, process runner) against the executable, which exports them.
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "hwp/hwp_automation.h"

namespace kestrowan::platform {

// What the rest of the program asks of the engine; every member is safe to call from any thread.
class DocumentEngine {
 public:
  virtual ~DocumentEngine() = default;
  // The engine's automation object factory (the word processor's stand-in).
  virtual std::unique_ptr<hwp::HwpAutomation> makeAutomation() = 0;
  // `kestrowan --document-engine <args>`, for the document scripts.
  virtual int runCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) = 0;
  // Page images one below the other in one PNG; the reason when it could not be written.
  virtual std::string stitchImages(const std::vector<std::string>& paths, const std::string& output_path) = 0;
  // The text of an ODT document; nullopt with `error` (Korean, for the teacher) when it has none.
  virtual std::optional<std::string> odtText(const std::string& bytes, std::string& error) = 0;
  // The text of a PDF, its pages apart by "\n"; nullopt with `error` (Korean) when unreadable.
  virtual std::optional<std::string> pdfText(const std::string& bytes, std::string& error) = 0;
  // Loads what the first layout would (fonts, the text shaper, the PDF writer), for a child that
  // waits for its job.
  virtual void warmUp() {}
};

// Where the engine comes from: the module loaded on first use, or (tests, tools) linked in.
class DocumentEngineSource {
 public:
  virtual ~DocumentEngineSource() = default;
  // The engine, or null with `error` set to a Korean reason for the teacher.
  virtual DocumentEngine* engine(std::string& error) = 0;
};

inline constexpr char kDocumentEngineModuleName[] = "libkestrowan_documents.so";
inline constexpr char kDocumentEngineUnavailable[] = "문서 엔진을 불러올 수 없습니다. 프로그램을 다시 설치해 주세요.";

}  // namespace kestrowan::platform

// The module's one entry: the engine, made once and kept for the life of the process.
extern "C" kestrowan::platform::DocumentEngine* kestrowan_document_engine();
