// The uninstaller's two dialog texts, checked against the characters.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

#include <string>

#include "uninstall/uninstaller_text.h"

namespace {

// Converts UTF-8 text into code page 936 with the system's converter, so the texts
// below are checked against the characters rather than against bytes.
std::string toGbk(const std::string& utf8) {
#ifdef _WIN32
  std::wstring wide(utf8.size() + 1, L'\0');
  int wideLength = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), (int)utf8.size(), &wide[0],
                                       (int)wide.size());
  std::string out(utf8.size() * 2 + 1, '\0');
  int length = WideCharToMultiByte(936, 0, wide.data(), wideLength, &out[0], (int)out.size(),
                                   NULL, NULL);
  out.resize(length > 0 ? (size_t)length : 0);
  return out;
#else
  iconv_t converter = iconv_open("GBK", "UTF-8");
  if (converter == (iconv_t)-1) return "";
  std::string out(utf8.size() * 2, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* at = &out[0];
  size_t outLeft = out.size();
  size_t result = iconv(converter, &in, &inLeft, &at, &outLeft);
  iconv_close(converter);
  if (result == (size_t)-1) return "";
  out.resize(out.size() - outLeft);
  return out;
#endif
}

TEST(UninstallerText, DialogTextsInCodePage936) {
  char text[DIALOG_TEXT_SIZE];
  ASSERT_EQ(1, formatConfirmText(text, sizeof text, "Dimension"));
  std::string confirm = toGbk(
      "你正在运行的是 Dimension 卸载程序。\n\n"
      "此程序将删除所有由安装程序创建到你电脑中的文件、组件和快捷方式。\n\n"
      "如果你不想删除程序，请点击【取消】按钮。");
  ASSERT_FALSE(confirm.empty());
  EXPECT_EQ(confirm, text);

  ASSERT_EQ(1, formatCompletionText(text, sizeof text, "Dimension", "1.0"));
  std::string completion = toGbk(
      "卸载程序已成功地从你的电脑中删除了 Dimension 1.0 软件。\n\n"
      "如果你想再次使用此软件，你必须运行安装程序重新安装一次。\n\n"
      "点击【确定】按钮以结束。");
  EXPECT_EQ(completion, text);

  // The longest name and version of the record fit the dialog's buffer.
  EXPECT_EQ(1, formatCompletionText(text, sizeof text, std::string(31, 'n').c_str(),
                                    std::string(7, 'v').c_str()));
}

}  // namespace
