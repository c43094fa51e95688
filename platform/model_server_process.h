#pragma once
// Finding, installing and ending the local model server's own process. Ending is by process
// name, as the Windows form does by image name; it is limited to processes of this user.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/process_runner.h"

namespace kestrowan::platform {

inline constexpr const char* kModelServerProgram = "ollama";

using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;
std::optional<std::string> processEnv(const std::string& name);

// The installer's and the stopper's argument vectors of the Windows form.
std::vector<std::string> wingetInstallModelServerCommand();
std::vector<std::string> taskkillModelServerCommand();
// The download command's argument vector: the name after "--".
std::vector<std::string> modelServerPullCommand(const std::string& path, const std::string& model);

// Where the installer puts the executable, in the order it is looked for after the PATH.
// `short_list` gives the download command's shorter lookup (only the per-user Programs folder).
std::vector<std::string> modelServerInstallPlaces(const EnvLookup& env, bool short_list = false);

class ModelServerProcess {
 public:
  virtual ~ModelServerProcess() = default;
  // The executable through the PATH search only; empty when not found.
  virtual std::string onPath() = 0;
  // The PATH's executable, then the install places that exist; empty when none.
  virtual std::string find(bool short_list = false) = 0;
  virtual base::ProcessResult install() = 0;
  // Starts `path serve` detached; the failure's text, or empty.
  virtual std::string startServe(const std::string& path) = 0;
  // Runs `path pull model` to its end.
  virtual base::ProcessResult pull(const std::string& path, const std::string& model) = 0;
  // Ends every model-server process of this user, with its children.
  virtual void stopAll() = 0;
};

class SystemModelServerProcess : public ModelServerProcess {
 public:
  explicit SystemModelServerProcess(EnvLookup env = processEnv) : env_(std::move(env)) {}
  std::string onPath() override;
  std::string find(bool short_list = false) override;
  base::ProcessResult install() override;
  std::string startServe(const std::string& path) override;
  base::ProcessResult pull(const std::string& path, const std::string& model) override;
  void stopAll() override;

 private:
  EnvLookup env_;
  base::ChildReaper reaper_;
};

// Linux: pids of this user's processes whose command name is `name`, with every descendant.
std::vector<int> ownProcessTreesNamed(const std::string& name);

}  // namespace kestrowan::platform
