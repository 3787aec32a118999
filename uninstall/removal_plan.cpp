#include "uninstall/removal_plan.h"

#include <string.h>

#include "startup/config_text.h"

namespace {

// The dialogs' texts, stored in code page 936; the program shows them as they
// are, so they read right under that code page.
// 你正在运行的是 %s 卸载程序。\n\n此程序将删除所有由安装程序创建到你电脑中的文件、组件和快捷方式。\n\n如果你不想删除程序，请点击【取消】按钮。
const char CONFIRM_FORMAT[] =
    "\xC4\xE3\xD5\xFD\xD4\xDA\xD4\xCB\xD0\xD0\xB5\xC4\xCA\xC7" " %s "
    "\xD0\xB6\xD4\xD8\xB3\xCC\xD0\xF2\xA1\xA3" "\n\n"
    "\xB4\xCB\xB3\xCC\xD0\xF2\xBD\xAB\xC9\xBE\xB3\xFD\xCB\xF9\xD3\xD0\xD3\xC9\xB0\xB2\xD7\xB0\xB3\xCC"
    "\xD0\xF2\xB4\xB4\xBD\xA8\xB5\xBD\xC4\xE3\xB5\xE7\xC4\xD4\xD6\xD0\xB5\xC4\xCE\xC4\xBC\xFE\xA1\xA2"
    "\xD7\xE9\xBC\xFE\xBA\xCD\xBF\xEC\xBD\xDD\xB7\xBD\xCA\xBD\xA1\xA3" "\n\n"
    "\xC8\xE7\xB9\xFB\xC4\xE3\xB2\xBB\xCF\xEB\xC9\xBE\xB3\xFD\xB3\xCC\xD0\xF2\xA3\xAC\xC7\xEB\xB5\xE3"
    "\xBB\xF7\xA1\xBE\xC8\xA1\xCF\xFB\xA1\xBF\xB0\xB4\xC5\xA5\xA1\xA3";
// 卸载程序已成功地从你的电脑中删除了 %s %s 软件。\n\n如果你想再次使用此软件，你必须运行安装程序重新安装一次。\n\n点击【确定】按钮以结束。
const char COMPLETION_FORMAT[] =
    "\xD0\xB6\xD4\xD8\xB3\xCC\xD0\xF2\xD2\xD1\xB3\xC9\xB9\xA6\xB5\xD8\xB4\xD3\xC4\xE3\xB5\xC4\xB5\xE7"
    "\xC4\xD4\xD6\xD0\xC9\xBE\xB3\xFD\xC1\xCB" " %s %s " "\xC8\xED\xBC\xFE\xA1\xA3" "\n\n"
    "\xC8\xE7\xB9\xFB\xC4\xE3\xCF\xEB\xD4\xD9\xB4\xCE\xCA\xB9\xD3\xC3\xB4\xCB\xC8\xED\xBC\xFE\xA3\xAC"
    "\xC4\xE3\xB1\xD8\xD0\xEB\xD4\xCB\xD0\xD0\xB0\xB2\xD7\xB0\xB3\xCC\xD0\xF2\xD6\xD8\xD0\xC2\xB0\xB2"
    "\xD7\xB0\xD2\xBB\xB4\xCE\xA1\xA3" "\n\n"
    "\xB5\xE3\xBB\xF7\xA1\xBE\xC8\xB7\xB6\xA8\xA1\xBF\xB0\xB4\xC5\xA5\xD2\xD4\xBD\xE1\xCA\xF8\xA1\xA3";

const char SAMPLES_FOLDER[] = "\\Samples";

// Joins pieces into buffer; 0 (and an empty buffer) when they do not fit.
int joinPath(char* buffer, const char* const* pieces, int32_t count) {
  size_t length = 0;
  for (int32_t i = 0; i < count; i++) {
    size_t pieceLength = strlen(pieces[i]);
    if (length + pieceLength >= (size_t)REMOVAL_PATH_SIZE) {
      buffer[0] = 0;
      return 0;
    }
    memcpy(buffer + length, pieces[i], pieceLength);
    length += pieceLength;
  }
  buffer[length] = 0;
  return 1;
}

}  // namespace

int32_t walkRemovalPaths(const InstallerConfig* config, const char* installDirectory,
                         RemovalVisitor visit) {
  if (!installDirectory[0]) return 0;
  int32_t passedOver = 0;
  char path[REMOVAL_PATH_SIZE];
  for (int32_t i = 0; i < config->fileCount; i++) {
    const char* name = configFileName(config, i);
    if (!name) break;  // the count claims more names than the field holds
    if (!isPlainFileName(name)) {
      passedOver++;
      continue;
    }
    const char* pieces[] = {installDirectory, i >= 4 ? SAMPLES_FOLDER : "", "\\", name};
    if (!joinPath(path, pieces, 4)) {
      passedOver++;
      continue;
    }
    visit(path, REMOVE_FILE);
    if (endsWithNoCase(path, ".hlp")) {
      char* suffix = path + strlen(path) - 4;
      memcpy(suffix, ".gid", 4);
      visit(path, REMOVE_FILE);
      memcpy(suffix, ".fts", 4);
      visit(path, REMOVE_FILE);
    }
  }
  const char* samples[] = {installDirectory, SAMPLES_FOLDER};
  if (joinPath(path, samples, 2))
    visit(path, REMOVE_FOLDER);
  else
    passedOver++;
  visit(installDirectory, REMOVE_FOLDER);
  return passedOver;
}

const char* shortcutNameFormat(const InstallerConfig* config, int32_t index) {
  if (index >= config->fileCount) return 0;
  const char* name = configFileName(config, index);
  if (!name) return 0;
  if (endsWithNoCase(name, ".exe")) {
    if (index != 0) return "%s";
    // The link format is a text field of the record: use it only when terminated.
    const char* format = config->uninstallLinkFormat;
    return memchr(format, 0, sizeof config->uninstallLinkFormat) ? format : 0;
  }
  if (endsWithNoCase(name, ".hlp")) return "%s Help";
  return 0;
}

int formatWithValues(char* buffer, int32_t size, const char* format,
                     const char* const* values, int32_t count) {
  if (size <= 0) return 0;
  int32_t at = 0, used = 0;
  for (const char* p = format; *p; p++) {
    const char* piece = p;
    size_t pieceLength = 1;
    if (p[0] == '%' && p[1] == 's') {
      piece = used < count ? values[used] : "";
      pieceLength = strlen(piece);
      used++;
      p++;
    } else if (p[0] == '%' && p[1] == '%') {
      p++;
    }
    if (pieceLength > (size_t)(size - 1 - at)) {
      memcpy(buffer + at, piece, (size_t)(size - 1 - at));
      buffer[size - 1] = 0;
      return 0;
    }
    memcpy(buffer + at, piece, pieceLength);
    at += (int32_t)pieceLength;
  }
  buffer[at] = 0;
  return 1;
}

int formatConfirmText(char* buffer, int32_t size, const char* productName) {
  const char* values[] = {productName};
  return formatWithValues(buffer, size, CONFIRM_FORMAT, values, 1);
}

int formatCompletionText(char* buffer, int32_t size, const char* productName,
                         const char* version) {
  const char* values[] = {productName, version};
  return formatWithValues(buffer, size, COMPLETION_FORMAT, values, 2);
}
