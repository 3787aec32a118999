/*
 * Finds what the setup program would silently leave out of an installation: shortcuts whose names
 * do not fit or are not file names, and an uninstall key or value too long for its buffer.
 * checkInstallerLimits builds the configuration record from the manifest with composeConfig, then
 * runs the shortcut check and the uninstall-entry check on that record. Each check calls the
 * installer's own composing functions with its real buffer sizes. When one fails, the text is
 * composed again in a larger buffer, only so the message can show it in full and give its length.
 */
#include "tools/gluepack/installer_limits.h"

#include <cstring>
#include <string>

#include "shell/shell_paths.h"
#include "startup/bounded_text.h"
#include "startup/file_names.h"
#include "tools/gluepack/record_composer.h"
#include "tools/gluepack/text_encoding.h"
#include "uninstall/removal_plan.h"

namespace gluepack {

// The second folder is the longer one, so the uninstall values are checked under both.
const char* const PROGRAM_FILES_FOLDERS[2] = {"C:\\Program Files", "C:\\Program Files (x86)"};

namespace {

std::string quoted(const std::string& ansi) { return "\"" + ansiToUtf8(ansi) + "\""; }

// formatWithName into a buffer that always holds the whole text, to say how long it is.
std::string composedName(const char* format, const char* productName) {
  char text[1024];
  // The buffer is only for the message; the real limit is checked beforehand with the installer's
  // own buffer.
  formatWithName(text, sizeof text, format, productName);
  return text;
}

// The shortcut of nameFormat, as createShortcut and removeShortcut name it.
void checkShortcutName(const InstallerConfig& config, const char* nameFormat, const char* what,
                       const std::string& field, Diagnostics* diagnostics) {
  char name[LINK_NAME_SIZE];
  // A name that formatLinkName accepts is made by the installer, so nothing is reported.
  if (formatLinkName(name, nameFormat, config.productName)) return;
  std::string composed = composedName(nameFormat, config.productName);
  std::string message = "the " + std::string(what) + " shortcut would be named " + quoted(composed);
  // Two cases lead here. A name longer than the shortcut buffer gets its length in the message; a
  // name that fits but is still refused is explained by checkFileName.
  if (composed.size() > (size_t)LINK_NAME_SIZE - 1)
    message += ", " + std::to_string(composed.size()) + " characters; a shortcut name holds at "
               "most " + std::to_string(LINK_NAME_SIZE - 1);
  else
    message += ", " + checkFileName(composed);
  diagnostics->push_back({Severity::Error, field,
                          message + ", so the installer would make no such shortcut"});
}

void checkShortcuts(const InstallerConfig& config, Diagnostics* diagnostics) {
  // The program's shortcut is expected unless startupArgs begins with '|'; any non-help file with
  // a shortcut format also sets this flag.
  bool program = config.startupArgs[0] != '|', help = false;
  for (int32_t i = 0; i < config.fileCount; i++) {
    const char* format = shortcutNameFormat(&config, i);
    // A file with no shortcut name format gets no shortcut, so there is nothing to check.
    if (!format) continue;
    // Index 0 is the uninstaller and its name comes from its own format. The other files only set
    // flags, so the program and help shortcuts are each checked once, however many files ask for
    // them.
    if (i == 0)
      checkShortcutName(config, format, "uninstaller's", "product.uninstall_link_format", diagnostics);
    else if (endsWithNoCase(configFileName(&config, i), ".hlp"))
      help = true;
    else
      program = true;
  }
  // "%s" names the program's shortcut after the product name itself, and "%s Help" names the help
  // shortcut.
  if (program) checkShortcutName(config, "%s", "program's", "product.name", diagnostics);
  if (help) checkShortcutName(config, "%s Help", "help file's", "product.name", diagnostics);
}

void checkUninstallEntry(const InstallerConfig& config, Diagnostics* diagnostics) {
  char text[REGISTRY_TEXT_SIZE];
  // uninstallKeyPath fails when the product name holds a backslash. Without a key no value can be
  // made, so the checks stop here.
  if (!uninstallKeyPath(text, sizeof text, config.productName)) {
    diagnostics->push_back({Severity::Error, "product.name",
                            quoted(config.productName) + " holds a backslash; the uninstall key "
                            "is named after the product, and the installer would register none "
                            "(and make no uninstall entry for Add/Remove Programs)"});
    return;
  }
  const char* uninstaller = configFileName(&config, 0);
  if (!uninstaller || !isPlainFileName(uninstaller)) return;  // refused already
  // Pairs each registry value name with the installer function that composes its text, so both
  // values go through one loop.
  struct Value {
    const char* name;
    int (*compose)(char*, int32_t, const char*, const char*);
  } values[] = {{"UninstallString", uninstallCommand}, {"DisplayIcon", uninstallIcon}};
  for (const char* programFiles : PROGRAM_FILES_FOLDERS) {
    char installDir[INSTALL_DIR_SIZE];
    int32_t baseEnd = 0;
    // baseEnd is filled by composeInstallDir but is not needed here.
    composeInstallDir(installDir, sizeof installDir, programFiles, config.folderName, &baseEnd);
    for (const Value& value : values) {
      char composed[1024];
      // text holds REGISTRY_TEXT_SIZE bytes, as in the installer; a nonzero result means the value
      // fits.
      if (value.compose(text, sizeof text, installDir, uninstaller)) continue;
      value.compose(composed, sizeof composed, installDir, uninstaller);
      diagnostics->push_back(
          {Severity::Error, "files[0].name",
           "installed under " + quoted(programFiles) + ", the uninstall entry's \"" + value.name +
               "\" would be " + quoted(composed) + ", " + std::to_string(strlen(composed)) +
               " characters; its values hold at most " + std::to_string(REGISTRY_TEXT_SIZE - 1) +
               ", so the installer would leave it out and the product could not be removed "
               "from Add/Remove Programs (shorten product.folder or this name)"});
      // Stops at the first value that does not fit, so this check reports at most one such error.
      return;
    }
  }
}

}  // namespace

void checkInstallerLimits(const Manifest& manifest, Diagnostics* diagnostics) {
  // checkInstallerLimits expects every manifest text to fit its record field already; the caller
  // in manifest.cpp runs it only when no errors have been recorded.
  InstallerConfig config = composeConfig(manifest, 0);
  checkShortcuts(config, diagnostics);
  checkUninstallEntry(config, diagnostics);
}

}  // namespace gluepack
