/*
 * Builds the engine's services in dependency order and hands each one references to those it uses.
 * Members are initialized in the order the class declares them, so local_models exists before
 * router takes it, and streams comes last.
 */
#include "ai/ai_services.h"

namespace kestrowan::ai {
namespace {

// An empty base selects the default constructor, which leaves the choice of address to
// LocalModelServer.
LocalModelServer serverFor(const std::string& base) { return base.empty() ? LocalModelServer() : LocalModelServer(base); }

}  // namespace

// Only month_clock and ollama are moved out of options; the other fields stay readable for later
// initializers.
AiServices::AiServices(const AiDeps& deps, AiOptions options)
    : server(serverFor(options.local_server_base)),
      student_names(deps.secure),
      local_models(deps.http, server, deps.settings, std::move(options.month_clock), options.tags_timeout),
      router(local_models, deps.peers, deps.http, options.reach_timeout),
      proxy(deps.state, deps.mode, deps.peers),
      local_generation(deps.http, server, options.proofread_timeout),
      blocking(GenerationDeps{deps.http, server, proxy, router, local_generation, student_names, deps.events},
               options.blocking_timeout),
      log(deps.secure),
      ollama(deps.http, server, deps.settings, local_models,
             options.model_server_process ? *options.model_server_process : system_model_server,
             std::move(options.ollama)),
      streams(GenerationDeps{deps.http, server, proxy, router, local_generation, student_names, deps.events},
              deps.state, options.stream) {}

}  // namespace kestrowan::ai
