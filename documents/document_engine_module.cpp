// The module's entry (see platform/document_engine.h).
#include "documents/linked_document_engine.h"

// Hands out one engine, built on the first call; the caller must not delete it.
extern "C" __attribute__((visibility("default"))) kestrowan::platform::DocumentEngine* kestrowan_document_engine() {
  static kestrowan::documents::LinkedDocumentEngine engine;
  return &engine;
}
