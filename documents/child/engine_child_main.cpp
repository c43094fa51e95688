// The document-engine child with the engine linked in, as the program runs it, for the tests and
// benchmarks that start one: `document_engine_child <command> ...`.
#include <iostream>

#include "documents/linked_document_engine.h"
#include "platform/engine_child.h"

int main(int argc, char** argv) {
  kestrowan::documents::LinkedDocumentEngine engine;
  return kestrowan::platform::runEngineChild(engine, {argv + 1, argv + argc}, std::cout, std::cerr);
}
