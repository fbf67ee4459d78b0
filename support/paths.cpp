// Data folder resolution, the installed data folder, and the browser launcher.
#include "support/paths.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "support/log.h"
#include "support/platform/desktop.h"

namespace {

constexpr char kSeparator = '/';
constexpr char kDriveMark = ':';  // the second character of "D:\..."

// Where the running executable is, and where an installed program's data lies from there.
constexpr const char* kExecutableLink = "/proc/self/exe";
constexpr const char* kParentFolder = "..";
constexpr const char* kShareFolder = "share";
constexpr const char* kDataFolder = "data";

// The prefix an address must start with to be handed to the browser.
constexpr const char* kBrowserScheme = "http://";

struct PathState {
  std::string dataRoot = "data/";
  std::string fallbackRoot;  // empty: none
  bool useDataFolder = true;
};

// Built on first use, so loaders running during another module's static initialisation
// already see the default root.
PathState& pathState() {
  static PathState state;
  return state;
}

// The count is clamped to the text's length, so a text shorter than the prefix simply differs. An
// empty prefix matches every text: with an empty data root, ofDataPath adds no root and never
// tries the fallback.
bool startsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool isRelativeToData(const std::string& name, const std::string& root) {
  if (!name.empty() && name[0] == kSeparator) return false;
  if (name.size() > 1 && name[1] == kDriveMark) return false;
  return !startsWith(name, root);
}

}  // namespace

std::string ofDataPath(std::string name, bool absolute) {
  const PathState& state = pathState();
  if (!state.useDataFolder) return name;
  if (isRelativeToData(name, state.dataRoot)) {
    std::error_code failure;
    const std::string fallback = state.fallbackRoot + name;
    // A name found in neither place resolves under the data root, so a file about to be created
    // goes there too. The error_code overloads return false on a failed lookup instead of
    // throwing.
    if (!state.fallbackRoot.empty() && !std::filesystem::exists(state.dataRoot + name, failure) &&
        std::filesystem::exists(fallback, failure))
      name = fallback;
    else
      name = state.dataRoot + name;
  }

  if (absolute && (name.empty() || name[0] != kSeparator)) {
    std::error_code failure;
    std::filesystem::path workingDirectory = std::filesystem::current_path(failure);
    if (failure) {
      ofLogMessage(LOG_LEVEL_WARNING, "ofDataPath: cannot read the working directory: %s",
                   failure.message().c_str());
      return name;
    }
    std::string directory = workingDirectory.string();
    if (directory.empty() || directory.back() != kSeparator) directory += kSeparator;
    name = directory + name;
  }
  return name;
}

void ofSetDataRoot(std::string root) { pathState().dataRoot = std::move(root); }

void ofUseDataFolder() { pathState().useDataFolder = true; }

void ofBypassDataFolder() { pathState().useDataFolder = false; }

std::string ofExecutableFolder() {
  std::error_code failure;
  const std::filesystem::path executable = std::filesystem::read_symlink(kExecutableLink, failure);
  // An empty result stays empty through ofInstalledDataRoot, and ofFallBackToDataRoot takes that
  // as no fallback, so the three can be chained without checks in between.
  if (failure || executable.empty()) return std::string();
  return executable.parent_path().string();
}

std::string ofInstalledDataRoot(const std::string& executableFolder, const std::string& program) {
  if (executableFolder.empty()) return std::string();
  const std::filesystem::path root =
      std::filesystem::path(executableFolder) / kParentFolder / kShareFolder / program / kDataFolder;
  // Normalising works on the text alone, so the folder need not exist:
  // "/opt/bin/../share/app/data" becomes "/opt/share/app/data". The separator added below lets
  // ofDataPath append a name directly.
  std::string text = root.lexically_normal().string();
  if (text.back() != kSeparator) text += kSeparator;
  return text;
}

bool ofFallBackToDataRoot(const std::string& fallback) {
  PathState& state = pathState();
  std::error_code failure;
  // The check comes before the store, so a refused folder leaves the earlier fallback in force. An
  // empty text skips the check and also returns false, so false alone does not mean failure.
  if (!fallback.empty() && !std::filesystem::is_directory(fallback, failure)) return false;
  // Kept exactly as given, and ofDataPath puts the name straight after it: the text must end in
  // the separator, as that of ofInstalledDataRoot does.
  state.fallbackRoot = fallback;
  return !fallback.empty();
}

std::string ofPrintablePath(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Plain char may be signed, and UTF-8 bytes from 0x80 up would then be negative and fail the
    // 0x20 test; as unsigned values they pass through unchanged.
    const unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u != 0x7f) {
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", u);
      out += escaped;
    }
  }
  return out;
}

void ofLaunchBrowser(std::string address) {
  if (!startsWith(address, kBrowserScheme)) {
    ofLogMessage(LOG_LEVEL_WARNING, "ofLaunchBrowser: url must begin http://");
    return;
  }
  std::string error;
  if (!ofPlatformOpenAddress(address, &error)) {
    ofLogMessage(LOG_LEVEL_WARNING, "ofLaunchBrowser: %s", error.c_str());
  }
}
