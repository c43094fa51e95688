#pragma once
#include "core/binder.h"
#include "documents/documents_services.h"

namespace kestrowan::documents {

// Registers the bound operations of the school-server file transfers.
void bindDocumentsOperations(core::Binder& binder, DocumentsServices& services);

// Registers the Office conversions and the page images.
void bindPageImageOperations(core::Binder& binder, PageImageServices& services);

// Registers the template filling, previews and fields, and the text extraction.
void bindTemplateOperations(core::Binder& binder, TemplateServices& services);

}  // namespace kestrowan::documents
