// The manifest: reading it, and every check that turns a build away or warns.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "tools/gluepack/manifest.h"

using namespace gluepack;

namespace {

const char* const BASE_MANIFEST = R"(
[product]
name = "Widget"
version = "2.1"
title_lines = ["Widget 2.1", "", "Acme"]
folder = "Acme Widget"
close_window_class = "WidgetMain"
samples_label = "sample widgets"
uninstall_link_format = "Uninstall %s"
installing_format = "Installing %s"
top_color = "#5680AA"

[[files]]
name = "uninst.exe"

[[files]]
name = "Widget.exe"
source = "bin/widget.exe"

[[files]]
name = "Widget.hlp"
source = "/abs/widget.hlp"

[[files]]
name = "ReadMe.txt"
source = "docs\\readme.txt"
)";

// Replaces the first occurrence of from (which must be there) by to.
std::string edited(const std::string& from, const std::string& to) {
  // Edits a fresh copy of BASE_MANIFEST. If from is absent, the expectation fails and replace is
  // then handed npos, past the end, so std::string throws std::out_of_range and the test stops
  // there.
  std::string text = BASE_MANIFEST;
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

// Appends files from index 4 up to count - 1, so the manifest holds count files in all. Each name
// is the index padded with 'n' and cut to nameLength, e.g. index 12 at length 4 gives "12nn",
// which keeps names distinct while nameLength exceeds the digits.
std::string manyFiles(int count, int nameLength) {
  std::string text = BASE_MANIFEST;
  for (int i = 4; i < count; i++) {
    std::string name = std::to_string(i) + std::string((size_t)nameLength, 'n');
    name = name.substr(0, (size_t)nameLength);
    text += "[[files]]\nname = \"" + name + "\"\nsource = \"s\"\n";
  }
  return text;
}

// checkSettings runs only when parsing raised no error, so a syntax or type error is never
// followed by checks on half-read settings. Sources resolve against "base", and the manifest is
// copied out even when errors were found.
Diagnostics parseAndCheck(const std::string& text, Manifest* out = nullptr) {
  Diagnostics diagnostics;
  Manifest manifest = parseManifest(text, "test.toml", "base", &diagnostics);
  if (!hasErrors(diagnostics)) checkSettings(manifest, &diagnostics);
  if (out) *out = manifest;
  return diagnostics;
}

// Joins every diagnostic, formatted with an empty field-line map, one a line, for the failure
// output of the expectations.
std::string describe(const Diagnostics& diagnostics) {
  std::string out;
  for (const Diagnostic& d : diagnostics) out += formatDiagnostic(d, "test.toml", {}) + "\n";
  return out;
}

}  // namespace

TEST(Manifest, ReadsEverySettingAndResolvesPaths) {
  Manifest m;
  Diagnostics diagnostics = parseAndCheck(BASE_MANIFEST, &m);
  EXPECT_TRUE(diagnostics.empty()) << describe(diagnostics);
  EXPECT_EQ(m.productName, "Widget");
  EXPECT_EQ(m.version, "2.1");
  EXPECT_EQ(m.titleLines[0], "Widget 2.1");
  EXPECT_EQ(m.titleLines[2], "Acme");
  EXPECT_EQ(m.folder, "Acme Widget");
  EXPECT_EQ(m.subfolder, "");
  EXPECT_EQ(m.closeWindowClass, "WidgetMain");
  EXPECT_EQ(m.startupArgs, "");
  EXPECT_EQ(m.topColor, 0xAA8056u);     // COLORREF: red in the low byte
  EXPECT_EQ(m.bottomColor, 0xFFFFFFu);  // default
  ASSERT_EQ(m.files.size(), 4u);
  // Either separator may join the folders (Windows prefers '\\').
  auto slashed = [](std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
  };
  // The uninstaller entry has no source, so its path stays empty; relative sources are joined to
  // "base", the absolute one is kept, and the backslash in the third source reads as a separator.
  EXPECT_EQ(m.files[0].path, "");
  EXPECT_EQ(slashed(m.files[1].path), "base/bin/widget.exe");
  EXPECT_EQ(slashed(m.files[2].path), "/abs/widget.hlp");
  EXPECT_EQ(slashed(m.files[3].path), "base/docs/readme.txt");
  for (const std::string& path : m.backdrop) EXPECT_EQ(path, "");
  // fieldLines maps a dotted field name to its line in the manifest text.
  EXPECT_EQ(m.fieldLines["product.version"], 4);
}

TEST(Manifest, MinimumSavingIsReadWhenGiven) {
  struct Case {
    const char* added;
    int minSaving;
  };
  // An absent [build] table, or one without min_saving, leaves minSaving at -1; both ends of the 0
  // to 100 range are accepted.
  const Case cases[] = {{"", -1}, {"[build]\n", -1}, {"[build]\nmin_saving = 0\n", 0},
                        {"[build]\nmin_saving = 12\n", 12}, {"[build]\nmin_saving = 100\n", 100}};
  for (const Case& c : cases) {
    Manifest m;
    Diagnostics diagnostics = parseAndCheck(std::string(BASE_MANIFEST) + c.added, &m);
    EXPECT_TRUE(diagnostics.empty()) << c.added << describe(diagnostics);
    EXPECT_EQ(m.minSaving, c.minSaving) << c.added;
  }
}

TEST(Manifest, TextsAreStoredInWindows1252) {
  Manifest m;
  // The manifest text is UTF-8; the expectation holds each non-ASCII character as the single byte
  // Windows-1252 gives it, so each multi-byte sequence shrinks to one byte.
  Diagnostics diagnostics = parseAndCheck(edited("\"Widget\"", "\"Caf\xC3\xA9 \xE2\x82\xAC\""), &m);
  EXPECT_TRUE(diagnostics.empty()) << describe(diagnostics);
  EXPECT_EQ(m.productName, "Caf\xE9 \x80");
}

// Pads the index's digits with 'x' to length characters; length must be at least the number of
// digits, or the size_t subtraction wraps.
static std::string nameOfLength(int index, size_t length) {
  std::string digits = std::to_string(index);
  return digits + std::string(length - digits.size(), 'x');
}

TEST(Manifest, LimitsAreInclusive) {
  // Each text one byte short of its field: the NUL still fits. (Product names that
  // long make shortcut names of more than 31 characters: no shortcuts here.)
  std::string text = edited("name = \"Widget\"", "name = \"" + std::string(31, 'p') + "\"");
  // Seven characters, the longest version: its field holds eight bytes with the NUL.
  text.replace(text.find("\"2.1\""), 5, "\"1234567\"");
  // These renames leave no .exe or .hlp name, so no shortcut is made, as the comment above
  // requires; the first entry keeps its uninst prefix.
  text.replace(text.find("\"uninst.exe\""), 12, "\"uninst.dat\"");
  text.replace(text.find("\"Widget.exe\""), 12, "\"Widget.dat\"");
  text.replace(text.find("\"Widget.hlp\""), 12, "\"Widget.txt\"");
  Diagnostics diagnostics = parseAndCheck(text);
  EXPECT_TRUE(diagnostics.empty()) << describe(diagnostics);

  // 24 files whose names with their NULs fill the 512 bytes exactly: the four base
  // names take 44, nineteen names of 22 characters 437, and one of 30 the last 31.
  std::string full = BASE_MANIFEST;
  for (int i = 4; i < 24; i++)
    full += "[[files]]\nname = \"" + nameOfLength(i, i == 23 ? 30 : 22) + "\"\nsource = \"s\"\n";
  diagnostics = parseAndCheck(full);
  // Only errors are ruled out here; the list need not be empty.
  EXPECT_FALSE(hasErrors(diagnostics)) << describe(diagnostics);
  // Lengthening the last name to 31 characters adds one byte: 44 + 437 + 32 = 513, one past the
  // 512, and the last diagnostic quotes that total.
  full.replace(full.find(nameOfLength(23, 30)), 30, nameOfLength(23, 31));
  diagnostics = parseAndCheck(full);
  ASSERT_TRUE(hasErrors(diagnostics));
  EXPECT_NE(diagnostics.back().message.find("513 bytes"), std::string::npos) << describe(diagnostics);
}

// Each broken manifest gives one error that names the field and says what is wrong.
TEST(Manifest, ErrorsNameTheFieldAndTheLimit) {
  struct Case {
    std::string text;
    const char* field;
    const char* says;
  };
  // Each case breaks one rule. Byte limits are the field size less one for the NUL; a "%" not
  // doubled counts as a conversion other than %s; a device name stays one with an extension or a
  // space before it; case-only duplicates name the earlier file; manyFiles(25, 4) passes the
  // 24-file limit and manyFiles(24, 40) the 512 name bytes (44 + 20 x 41 = 864); the TOML syntax
  // case expects an empty field, and its empty says matches any message.
  const Case cases[] = {
      {edited("\"Widget\"", "\"" + std::string(32, 'p') + "\""), "product.name", "at most 31"},
      {edited("\"2.1\"", "\"2.1.0.17\""), "product.version", "at most 7"},
      {edited("\"Acme Widget\"", "\"" + std::string(64, 'f') + "\""), "product.folder", "at most 63"},
      {edited("\"WidgetMain\"", "\"" + std::string(32, 'w') + "\""), "product.close_window_class",
       "at most 31"},
      {edited("\"sample widgets\"", "\"" + std::string(40, 's') + "\""), "product.samples_label",
       "at most 39"},
      {edited("close_window_class", "startup_args = \"/minimized /quiet\"\nclose_window_class"),
       "product.startup_args", "at most 15"},
      {edited("\"Uninstall %s\"", "\"Remove %s at once\""), "product.uninstall_link_format",
       "at most 15"},
      {edited("\"Installing %s\"", "\"Now installing %s on this computer\""),
       "product.installing_format", "at most 31"},
      {edited("\"Widget 2.1\"", "\"" + std::string(64, 't') + "\""), "product.title_lines[0]",
       "at most 63"},
      {edited("\"Acme\"]", "\"Acme\", \"four\"]"), "product.title_lines", "three"},
      {edited("\"Uninstall %s\"", "\"Uninstall\""), "product.uninstall_link_format",
       "exactly one"},
      {edited("\"Installing %s\"", "\"%s installs %s\""), "product.installing_format",
       "exactly one"},
      {edited("\"Installing %s\"", "\"Installing %d%s\""), "product.installing_format",
       "other than %s"},
      {edited("\"Installing %s\"", "\"Installing %s 100%\""), "product.installing_format",
       "other than %s"},
      {edited("\"Acme Widget\"", "\"..\""), "product.folder", "not a file name"},
      {edited("\"Acme Widget\"", "\"..\\\\Windows\""), "product.folder", "no folder"},
      {edited("\"Acme Widget\"", "\"C:\\\\Acme\""), "product.folder", "':'"},
      {edited("folder = ", "subfolder = \"Tools/More\"\nfolder = "), "product.subfolder",
       "no folder"},
      {edited("\"uninst.exe\"", "\"remove.exe\""), "files[0].name", "uninst"},
      {edited("\"Widget.exe\"", "\"bin/Widget.exe\""), "files[1].name", "no folder"},
      {edited("\"Widget.exe\"", "\"bin\\\\Widget.exe\""), "files[1].name", "no folder"},
      {edited("\"Widget.exe\"", "\"C:Widget.exe\""), "files[1].name", "':'"},
      {edited("\"Widget.exe\"", "\"Wid*.exe\""), "files[1].name", "'*'"},
      {edited("\"Widget.exe\"", "\"Widget.exe?\""), "files[1].name", "'?'"},
      {edited("\"Widget.exe\"", "\"<Widget>.exe\""), "files[1].name", "'<'"},
      {edited("\"Widget.exe\"", "\"Wid|get.exe\""), "files[1].name", "'|'"},
      {edited("\"Widget.exe\"", "\"Wid\\\"get.exe\""), "files[1].name", "'\"'"},
      {edited("\"Widget.exe\"", "\"..\""), "files[1].name", "not a file name"},
      {edited("\"Widget.exe\"", "\".\""), "files[1].name", "not a file name"},
      {edited("\"Widget.exe\"", "\"\""), "files[1].name", "empty"},
      {edited("\"Widget.exe\"", "\"Widget.\""), "files[1].name", "ends with"},
      {edited("\"Widget.exe\"", "\"Wid\\tget.exe\""), "files[1].name", "control character"},
      {edited("\"ReadMe.txt\"", "\"widget.EXE\""), "files[3].name", "files[1].name"},
      {edited("source = \"bin/widget.exe\"\n", ""), "files[1].source", "missing"},
      {edited("name = \"uninst.exe\"", "name = \"uninst.exe\"\nsource = \"u.exe\""),
       "files[0].source", "uninstaller"},
      {edited("name = \"Widget\"\n", ""), "product.name", "missing"},
      {edited("name = \"Widget\"", "name = \"\""), "product.name", "empty"},
      {edited("top_color = \"#5680AA\"\n", ""), "product.top_color", "missing"},
      {edited("\"#5680AA\"", "\"blue\""), "product.top_color", "#RRGGBB"},
      {edited("\"#5680AA\"", "\"#5680AG\""), "product.top_color", "#RRGGBB"},
      {edited("\"#5680AA\"", "0xAA8056"), "product.top_color", "string"},
      {edited("\"2.1\"", "2.1"), "product.version", "string"},
      {edited("\"Widget\"", "\"\xE5\x90\x8D\""), "product.name", "Windows-1252"},
      {edited("close_window_class", "colour = \"#FFFFFF\"\nclose_window_class"),
       "product.colour", "unknown key"},
      {edited("[product]", "[produkt]\n[product]"), "produkt", "unknown key"},
      {std::string(BASE_MANIFEST) + "[backdrop]\nlogo = \"l.bmp\"\nlogos = \"x.bmp\"\n",
       "backdrop.logos", "unknown key"},
      {edited("name = \"ReadMe.txt\"", "name = \"ReadMe.txt\"\nmode = 1"), "files[3].mode",
       "unknown key"},
      {edited("version = \"2.1\"", "version = \"2.1"), "", ""},  // TOML syntax
      {edited("\"ReadMe.txt\"", "\"con.txt\""), "files[3].name", "device name"},
      {edited("\"ReadMe.txt\"", "\"COM1\""), "files[3].name", "device name"},
      {edited("\"ReadMe.txt\"", "\"LPT\\u00b9.log\""), "files[3].name", "device name"},
      {edited("\"ReadMe.txt\"", "\"CONOUT$ .txt\""), "files[3].name", "device name"},
      {edited("\"ReadMe.txt\"", "\"nul\""), "files[3].name", "device name"},
      {edited("\"Acme Widget\"", "\"AUX\""), "product.folder", "device name"},
      {edited("folder = ", "subfolder = \"lpt1.d\"\nfolder = "), "product.subfolder",
       "device name"},
      {edited("\"Acme Widget\"", "\"Acme.\""), "product.folder", "ends with"},
      {edited("\"Acme Widget\"", "\"Acme*\""), "product.folder", "'*'"},
      {std::string(BASE_MANIFEST) + "[[files]]\nname = \"\\u00c9t\\u00e9.dim\"\nsource = \"s\"\n"
       "[[files]]\nname = \"\\u00e9t\\u00e9.dim\"\nsource = \"s\"\n", "files[5].name",
       "files[4].name"},
      {std::string(BASE_MANIFEST) + "[[files]]\nname = \"\\u0160.dim\"\nsource = \"s\"\n"
       "[[files]]\nname = \"\\u0161.dim\"\nsource = \"s\"\n", "files[5].name", "case"},
      {std::string(BASE_MANIFEST) + "[[files]]\nname = \"\\u0178\"\nsource = \"s\"\n"
       "[[files]]\nname = \"\\u00ff\"\nsource = \"s\"\n", "files[5].name", "case"},
      {"files = []\n" + std::string(BASE_MANIFEST).substr(0, std::string(BASE_MANIFEST).find("[[files]]")),
       "files", "0 files"},
      {manyFiles(25, 4), "files", "at most 24"},
      {manyFiles(24, 40), "files", "512"},
      {"[[files]]\nname = \"uninst.exe\"\n", "product", "missing"},
      {std::string(BASE_MANIFEST) + "[build]\nmin_saving = 101\n", "build.min_saving", "0 to 100"},
      {std::string(BASE_MANIFEST) + "[build]\nmin_saving = -1\n", "build.min_saving", "0 to 100"},
      {std::string(BASE_MANIFEST) + "[build]\nmin_saving = 2.5\n", "build.min_saving", "whole number"},
      {std::string(BASE_MANIFEST) + "[build]\nmin_saving = \"5\"\n", "build.min_saving", "whole number"},
      {std::string(BASE_MANIFEST) + "[build]\nmin_savings = 5\n", "build.min_savings", "unknown key"},
      {"build = 5\n" + std::string(BASE_MANIFEST), "build", "table"},
  };
  // Only the first diagnostic is compared with the case; any that follow are not checked.
  for (const Case& c : cases) {
    Diagnostics diagnostics = parseAndCheck(c.text);
    ASSERT_TRUE(hasErrors(diagnostics)) << c.field;
    const Diagnostic& first = diagnostics.front();
    EXPECT_EQ(first.field, c.field) << describe(diagnostics);
    EXPECT_NE(first.message.find(c.says), std::string::npos)
        << c.field << ": " << describe(diagnostics);
  }
}

// Letters that differ in case beyond ASCII, and signs that only look alike, are told apart
// as Windows tells them apart.
TEST(Manifest, NamesThatStayDistinct) {
  // No pair here may count as duplicates, so the manifest builds with no error; warnings are not
  // checked.
  std::string text = BASE_MANIFEST;
  const char* names[] = {"\\u00df.dim", "ss.dim", "\\u00d7.dim", "\\u00f7.dim", "\\u00b5.dim",
                         "M.dim", "\\u00e9t\\u00e9.dim", "ete.dim"};
  for (const char* name : names)
    text += std::string("[[files]]\nname = \"") + name + "\"\nsource = \"s\"\n";
  Diagnostics diagnostics = parseAndCheck(text);
  EXPECT_FALSE(hasErrors(diagnostics)) << describe(diagnostics);
}

// A bad file name makes one diagnostic that quotes the name just once; the folder's message starts
// the same way but goes on after the semicolon, so only its prefix at position 0 is compared.
TEST(Manifest, ProblemsQuoteTheNameOnce) {
  Diagnostics diagnostics = parseAndCheck(edited("\"Widget.exe\"", "\"..\""));
  ASSERT_EQ(diagnostics.size(), 1u) << describe(diagnostics);
  EXPECT_EQ(diagnostics[0].message, "\"..\" is not a file name");
  diagnostics = parseAndCheck(edited("\"Acme Widget\"", "\"..\""));
  ASSERT_EQ(diagnostics.size(), 1u) << describe(diagnostics);
  EXPECT_EQ(diagnostics[0].message.find("\"..\" is not a file name;"), 0u) << describe(diagnostics);
}

// A flood of errors shows the first twenty and counts the rest.
TEST(Manifest, ManyErrorsAreCounted) {
  // Twenty diagnostics are kept and the rest become one summary line: 20 unknown keys give 20
  // lines, 21 give 20 plus "and 1 more error", 3000 give 21 lines ending "and 2980 more errors",
  // the plural following the count.
  struct Case {
    int unknownKeys;
    size_t lines;
    const char* last;
  };
  const Case cases[] = {{20, 20, "unknown key"}, {21, 21, "and 1 more error, not shown"},
                        {3000, 21, "and 2980 more errors, not shown"}};
  for (const Case& c : cases) {
    std::string keys;
    for (int i = 0; i < c.unknownKeys; i++) keys += "k" + std::to_string(i) + " = 1\n";
    Diagnostics diagnostics = parseAndCheck(edited("close_window_class", keys + "close_window_class"));
    ASSERT_EQ(diagnostics.size(), c.lines) << c.unknownKeys;
    EXPECT_NE(diagnostics.back().message.find(c.last), std::string::npos)
        << describe(diagnostics);
  }
  // Checks after reading are counted the same way: 24 names that are each wrong.
  std::string text = BASE_MANIFEST;
  // Indexes 4 to 39 add 36 names with '|', each an error, and the 40 files pass the limit of 24:
  // 37 errors, 20 shown and 17 counted. The short names stay well inside the 512 bytes.
  for (int i = 4; i < 40; i++) text += "[[files]]\nname = \"bad|" + std::to_string(i) + "\"\nsource = \"s\"\n";
  Diagnostics diagnostics = parseAndCheck(text);
  ASSERT_EQ(diagnostics.size(), 21u) << describe(diagnostics);
  EXPECT_EQ(diagnostics.back().message, "and 17 more errors, not shown");
}

TEST(Manifest, ControlCharactersAreShownEscaped) {
  Manifest m;
  Diagnostics diagnostics =
      parseAndCheck(edited("close_window_class", "\"k\\u001b[2J\\u009b\" = 1\nclose_window_class"), &m);
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(formatDiagnostic(diagnostics[0], "p.toml", m.fieldLines),
            "p.toml:7: error: product.k\\u001b[2J\\u009b: unknown key");
  diagnostics = parseAndCheck(edited("\"Widget\"", "\"W\\u0085\""));
  ASSERT_EQ(diagnostics.size(), 1u);
  std::string line = formatDiagnostic(diagnostics[0], "p.toml", {});
  // U+0085 in UTF-8 starts with the byte 0xC2, so its absence shows the character was not copied
  // out raw.
  EXPECT_EQ(line.find('\xC2'), std::string::npos) << line;
  EXPECT_NE(line.find("\\u0085"), std::string::npos) << line;
}

// The installer's target paths hold 255 characters: under "C:\Program Files\Acme Widget"
// (28 characters) a name of 226 fits in the folder, one of 218 in its Samples folder.
TEST(Manifest, WarnsAboutTargetPathsTooLongForTheInstaller) {
  // A target path is the folder, a backslash and the name: 28 + 1 + 226 = 255 fits, 227 makes 256.
  // The appended file is measured inside "\Samples", eight more characters, so 28 + 8 + 1 + 218 =
  // 255. Each name too long draws a warning naming its field, never an error.
  struct Case {
    size_t mainLength, sampleLength;
    std::vector<std::string> warned;
  };
  const Case cases[] = {
      {226, 218, {}},
      {227, 218, {"files[3].name"}},
      {226, 219, {"files[4].name"}},
      {227, 219, {"files[3].name", "files[4].name"}},
  };
  for (const Case& c : cases) {
    std::string text = edited("\"ReadMe.txt\"", "\"" + std::string(c.mainLength, 'r') + "\"");
    text += "[[files]]\nname = \"" + std::string(c.sampleLength, 's') + "\"\nsource = \"s\"\n";
    Diagnostics diagnostics = parseAndCheck(text);
    std::vector<std::string> warned;
    for (const Diagnostic& d : diagnostics) {
      EXPECT_EQ(d.severity, Severity::Warning) << describe(diagnostics);
      warned.push_back(d.field);
    }
    EXPECT_EQ(warned, c.warned) << c.mainLength << " " << c.sampleLength << "\n" << describe(diagnostics);
  }
  // The warning quotes the full target path, starting with the install folder, and its length.
  Diagnostics diagnostics = parseAndCheck(
      edited("\"ReadMe.txt\"", "\"" + std::string(227, 'r') + "\""));
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_NE(diagnostics[0].message.find("C:\\Program Files\\Acme Widget\\rrr"), std::string::npos)
      << diagnostics[0].message;
  EXPECT_NE(diagnostics[0].message.find("256 characters"), std::string::npos) << diagnostics[0].message;
}

// Of three appended files only Tool.EXE and More.hlp draw a warning, in that order, the upper-case
// .EXE included; Shape.dim draws none.
TEST(Manifest, WarnsAboutShortcutsFromTheSamplesFolder) {
  std::string text = std::string(BASE_MANIFEST) +
                     "[[files]]\nname = \"Tool.EXE\"\nsource = \"t\"\n"
                     "[[files]]\nname = \"More.hlp\"\nsource = \"m\"\n"
                     "[[files]]\nname = \"Shape.dim\"\nsource = \"s\"\n";
  Diagnostics diagnostics = parseAndCheck(text);
  EXPECT_FALSE(hasErrors(diagnostics));
  ASSERT_EQ(diagnostics.size(), 2u) << describe(diagnostics);
  EXPECT_EQ(diagnostics[0].severity, Severity::Warning);
  EXPECT_EQ(diagnostics[0].field, "files[4].name");
  EXPECT_EQ(diagnostics[1].field, "files[5].name");
}

TEST(Manifest, DiagnosticsCarryTheLine) {
  Manifest m;
  Diagnostics diagnostics = parseAndCheck(edited("\"2.1\"", "\"2.1.0.17\""), &m);
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(formatDiagnostic(diagnostics[0], "p.toml", m.fieldLines),
            "p.toml:4: error: product.version: 8 bytes long; the field holds at most 7 "
            "(8 bytes with the terminating NUL)");
}

TEST(NameFormat, OneStringConversionAndLiteralPercents) {
  struct Case {
    const char* format;
    bool ok;
  };
  // A format needs exactly one %s, with "%%" as a literal percent: "%%s" is a percent and an s, so
  // no conversion; "%S" and "%5s" are other conversions, and a lone trailing "%" is refused too.
  const Case cases[] = {{"%s", true},          {"Uninstall %s", true}, {"%s 100%%", true},
                        {"", false},           {"%%s", false},         {"%s%s", false},
                        {"%S", false},         {"%5s", false},         {"%", false},
                        {"Remove %s %", false}};
  for (const Case& c : cases) EXPECT_EQ(checkNameFormat(c.format).empty(), c.ok) << c.format;
}

// "#RRGGBB" becomes a COLORREF with red in the low byte, so "#123456" reads 0x563412; hex digits
// may be either case, and the '#' and exactly six digits are required.
TEST(Colour, HashRgbBecomesColorref) {
  uint32_t colour = 0;
  EXPECT_TRUE(parseColour("#123456", &colour));
  EXPECT_EQ(colour, 0x563412u);
  EXPECT_TRUE(parseColour("#abcdef", &colour));
  EXPECT_EQ(colour, 0xEFCDABu);
  for (const char* bad : {"123456", "#12345", "#1234567", "#12345g", ""})
    EXPECT_FALSE(parseColour(bad, &colour)) << bad;
}

// ---- Bitmaps and inputs ----

namespace {

// A bottom-up bitmap file; colours entries in the table, each (i, i, seed).
std::vector<uint8_t> makeBitmap(int width, int height, int bits, uint32_t headerSize = 40,
                                int colours = -1, uint8_t seed = 0) {
  // A negative colours means a full table for paletted depths, 2^bits entries (256 at 8 bits), and
  // none at 24 bits.
  if (colours < 0) colours = bits == 24 ? 0 : 1 << bits;
  // Rows are padded to whole 32-bit words: width 7 at 4 bits is 28 bits, rounded to 32, a 4-byte
  // stride; width 5 at 24 bits is 120 bits, rounded to 128, 16 bytes.
  size_t stride = (((size_t)bits * (size_t)width + 31) & ~(size_t)31) / 8;
  // The 14-byte file header, the info header, four bytes a colour, then the rows.
  size_t size = 14 + headerSize + 4 * (size_t)colours + stride * (size_t)height;
  std::vector<uint8_t> b(size, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + (size_t)i] = (uint8_t)(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  // Little-endian fields at the standard BMP offsets: bfSize at 2 and biSize at 14.
  put32(2, (uint32_t)size);
  put32(14, headerSize);
  // A header shorter than 40 bytes gets only its size, leaving its other fields zero.
  if (headerSize >= 40) {
    // biWidth at 18, biHeight at 22 (positive, so bottom-up), biPlanes at 26, biBitCount at 28 and
    // biClrUsed at 46; biCompression at 30 stays 0, uncompressed.
    put32(18, (uint32_t)width);
    put32(22, (uint32_t)height);
    b[26] = 1;
    b[28] = (uint8_t)bits;
    put32(46, bits == 24 ? 0 : (uint32_t)colours);
  }
  // Each entry is stored blue, green, red and a zero byte, so seed sets the red byte; a different
  // seed gives a table unlike the default one.
  for (int i = 0; i < colours; i++) {
    size_t at = 14 + headerSize + 4 * (size_t)i;
    b[at] = (uint8_t)i;
    b[at + 1] = (uint8_t)i;
    b[at + 2] = seed;
  }
  return b;
}

}  // namespace

TEST(Bitmap, WhatTheInstallerCanDraw) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* says;  // "" when accepted
  };
  // One byte short of the rows its headers call for.
  std::vector<uint8_t> cut = makeBitmap(16, 16, 8);
  cut.resize(cut.size() - 1);
  std::vector<uint8_t> notBm = makeBitmap(16, 16, 8);
  notBm[0] = 'P';
  std::vector<uint8_t> rle = makeBitmap(16, 16, 8);
  // Offset 30 is biCompression; 1 marks run-length coding.
  rle[30] = 1;
  std::vector<uint8_t> topDown = makeBitmap(16, 16, 8);
  // Bytes 22 to 25 make biHeight 0xFFFFFFF0, which as a signed 32-bit value is -16: the same 16
  // rows stored top-down.
  topDown[25] = 0xFF;
  topDown[24] = 0xFF;
  topDown[23] = 0xFF;
  topDown[22] = 0xF0;
  // Headers whose sizes pass 32 bits: a 32-bit build must refuse them as well.
  std::vector<uint8_t> huge = makeBitmap(1, 1, 24);
  // Cut to the 54 header bytes, then width and height both set to 0x00010000, 65536: at 24 bits
  // the rows would take 65536 x 196608 bytes, far past 32 bits.
  huge.resize(54);
  huge[20] = huge[24] = 1;  // 65536 x 65536
  huge[18] = huge[19] = huge[22] = huge[23] = 0;
  std::vector<uint8_t> hugeHeader = makeBitmap(1, 1, 24);
  // A biSize of 0xFFFFFFFE makes the info header run far past the file, refused as cut short.
  hugeHeader[14] = 0xFE;
  hugeHeader[15] = hugeHeader[16] = hugeHeader[17] = 0xFF;  // 0xFFFFFFFE bytes
  std::vector<uint8_t> hugeStride = makeBitmap(1, 1, 24);
  // Byte 21 is the width's top byte, so width 1 becomes 0x7F000001: at 24 bits one row would take
  // about 6.4 billion bytes.
  hugeStride[21] = 0x7F;  // 2^31 - 1 + ... pixels across: a stride past 32 bits
  const Case cases[] = {
      {"65536 x 65536 in 54 bytes", huge, "call for"},
      {"header size 0xFFFFFFFE", hugeHeader, "cut short"},
      {"width near 2^31", hugeStride, "call for"},
      {"8 bits", makeBitmap(64, 10, 8), ""},
      {"8 bits, 16 colours", makeBitmap(64, 10, 8, 40, 16), ""},
      {"4 bits", makeBitmap(7, 3, 4), ""},
      {"1 bit", makeBitmap(9, 2, 1), ""},
      {"24 bits", makeBitmap(5, 5, 24), ""},
      {"V5 header", makeBitmap(8, 8, 8, 124), ""},
      {"core header", makeBitmap(8, 8, 8, 12), "12-byte info header"},
      {"no BM", notBm, "\"BM\""},
      {"cut", cut, "call for"},
      {"32 bits", makeBitmap(4, 4, 32), "32 bits per pixel"},
      {"RLE", rle, "compressed"},
      {"top-down", topDown, "bottom-up"},
      {"empty", {}, "\"BM\""},
  };
  for (const Case& c : cases) {
    BitmapInfo info;
    std::string problem = inspectBitmap(c.bytes, &info);
    if (!*c.says)
      EXPECT_EQ(problem, "") << c.what;
    else
      EXPECT_NE(problem.find(c.says), std::string::npos) << c.what << ": " << problem;
  }
  // With 16 colours in biClrUsed the table read is 16 x 4 = 64 bytes, not 1024.
  BitmapInfo info;
  ASSERT_EQ(inspectBitmap(makeBitmap(64, 10, 8, 40, 16), &info), "");
  EXPECT_EQ(info.width, 64);
  EXPECT_EQ(info.height, 10);
  EXPECT_EQ(info.colourTable.size(), 64u);
}

namespace {

// Each test gets a temporary folder named after it, holding widget.exe and readme.txt; builtIn_
// gets an 8-bit bitmap with the full default table for each slot at that slot's extent, and
// check() writes the images it settles on into images_.
class Inputs : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ::testing::TempDir() + "gluepack_inputs_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::error_code error;
    std::filesystem::create_directories(dir_, error);
    ASSERT_FALSE(error) << dir_;
    write("widget.exe", {'M', 'Z'});
    write("readme.txt", {'h', 'i'});
    for (int i = 0; i < BACKDROP_IMAGE_COUNT; i++)
      builtIn_.bytes[(size_t)i] =
          makeBitmap(backdropImageExtents[i].width, backdropImageExtents[i].height, 8);
  }

  // Binary mode keeps the bytes as given on Windows too; an existing file is replaced.
  void write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(dir_ + "/" + name, std::ios::binary);
    out.write((const char*)bytes.data(), (std::streamsize)bytes.size());
  }

  // Points the three sources at files in dir_ and parses with dir_ as the base, without
  // checkSettings. The backslashed source is found as it stands in the TOML text, both backslashes
  // included, 16 characters.
  Manifest manifest(const std::string& extra = "") {
    std::string text = std::string(BASE_MANIFEST) + extra;
    size_t at = text.find("/abs/widget.hlp");
    text.replace(at, 15, "readme.txt");
    at = text.find("bin/widget.exe");
    text.replace(at, 14, "widget.exe");
    at = text.find("docs\\\\readme.txt");
    text.replace(at, 16, "readme.txt");
    Diagnostics diagnostics;
    Manifest m = parseManifest(text, "t.toml", dir_, &diagnostics);
    EXPECT_TRUE(diagnostics.empty()) << describe(diagnostics);
    return m;
  }

  // checkInputs reads the sources and backdrop files named in m; slots the manifest leaves out
  // keep the builtIn_ image.
  Diagnostics check(const Manifest& m) {
    Diagnostics diagnostics;
    checkInputs(m, builtIn_, &diagnostics, &images_);
    return diagnostics;
  }

  std::string dir_;
  BackdropImages builtIn_, images_;
};

}  // namespace

// The given logo has the built-in logo's 226 x 153 extent and table, so it is the same size, and
// every slot ends with its built-in image's byte count.
TEST_F(Inputs, BuiltInImagesFillWhatTheManifestLeavesOut) {
  write("logo.bmp", makeBitmap(226, 153, 8));
  Diagnostics diagnostics = check(manifest("[backdrop]\nlogo = \"logo.bmp\"\n"));
  EXPECT_TRUE(diagnostics.empty()) << describe(diagnostics);
  for (int i = 0; i < BACKDROP_IMAGE_COUNT; i++)
    EXPECT_EQ(images_.bytes[(size_t)i].size(), builtIn_.bytes[(size_t)i].size()) << i;
}

// The demo images are read under their keys; all must pass with no diagnostic, be 8-bit and carry
// a full 1024-byte table.
TEST_F(Inputs, TheDemoImagesShareOneTableAtTheirExtents) {
  std::string extra = "[backdrop]\n";
  for (int i = 0; i < BACKDROP_IMAGE_COUNT; i++)
    extra += backdropKey(i) + " = \"" + GLUE_DEMO_DIR + "/backdrop/" + backdropKey(i) + ".bmp\"\n";
  Diagnostics diagnostics = check(manifest(extra));
  EXPECT_TRUE(diagnostics.empty()) << describe(diagnostics);
  for (int i = 0; i < BACKDROP_IMAGE_COUNT; i++) {
    BitmapInfo info;
    ASSERT_EQ(inspectBitmap(images_.bytes[(size_t)i], &info), "") << i;
    EXPECT_EQ(info.bitCount, 8);
    EXPECT_EQ(info.colourTable.size(), 1024u);
  }
}

TEST_F(Inputs, ProblemsNameTheField) {
  // Seed 7 gives other.bmp a table unlike the built-in images', refused under "colour table";
  // small.bmp is only warned about, with the logo's expected extent.
  write("other.bmp", makeBitmap(226, 153, 8, 40, -1, 7));
  write("core.bmp", makeBitmap(226, 153, 8, 12));
  write("small.bmp", makeBitmap(100, 100, 8));
  write("true.bmp", makeBitmap(226, 153, 24));
#ifndef _WIN32
  // The folder is named after the test and may survive an earlier run, so an old FIFO is removed
  // first: mkfifo fails on an existing path.
  std::filesystem::remove(dir_ + "/fifo");
  ASSERT_EQ(mkfifo((dir_ + "/fifo").c_str(), 0600), 0);
  write("huge", {});
  // 3ull << 30 is 3 GiB, past the 2 GiB limit, though the resized empty file holds no data.
  std::filesystem::resize_file(dir_ + "/huge", 3ull << 30);
#endif
  struct Case {
    std::string extra;
    std::string field;
    const char* says;
    Severity severity;
  };
  const Case cases[] = {
      {"[backdrop]\nlogo = \"other.bmp\"\n", "backdrop.logo", "colour table", Severity::Error},
      {"[backdrop]\nlogo = \"core.bmp\"\n", "backdrop.logo", "info header", Severity::Error},
      {"[backdrop]\nlogo = \"absent.bmp\"\n", "backdrop.logo", "cannot read", Severity::Error},
      {"[backdrop]\nlogo = \"readme.txt\"\n", "backdrop.logo", "\"BM\"", Severity::Error},
      {"[backdrop]\nlogo = \"small.bmp\"\n", "backdrop.logo", "226 x 153", Severity::Warning},
      {"[[files]]\nname = \"Gone.dim\"\nsource = \"gone.dim\"\n", "files[4].source",
       "cannot read", Severity::Error},
      {"[[files]]\nname = \"Dir.dim\"\nsource = \".\"\n", "files[4].source", "is a folder",
       Severity::Error},
      {"[backdrop]\nlogo = \".\"\n", "backdrop.logo", "is a folder", Severity::Error},
      // A C path would end at the NUL and name readme.txt.
      {"[[files]]\nname = \"Nul.dim\"\nsource = \"readme.txt\\u0000.x\"\n", "files[4].source",
       "NUL", Severity::Error},
#ifndef _WIN32
      // Reading these would wait for a writer or never end.
      {"[[files]]\nname = \"Fifo.dim\"\nsource = \"fifo\"\n", "files[4].source",
       "is a FIFO, not a regular file", Severity::Error},
      {"[backdrop]\nlogo = \"fifo\"\n", "backdrop.logo", "is a FIFO", Severity::Error},
      {"[[files]]\nname = \"Zero.dim\"\nsource = \"/dev/zero\"\n", "files[4].source",
       "is a device", Severity::Error},
      {"[backdrop]\nlogo = \"/dev/zero\"\n", "backdrop.logo", "is a device", Severity::Error},
      // Sparse: refused by its size, before a byte of it is read.
      {"[[files]]\nname = \"Huge.dim\"\nsource = \"huge\"\n", "files[4].source",
       "larger than 2 GiB", Severity::Error},
      {"[backdrop]\nlogo = \"huge\"\n", "backdrop.logo", "larger than 2 GiB", Severity::Error},
#endif
  };
  for (const Case& c : cases) {
    Diagnostics diagnostics = check(manifest(c.extra));
    // Each case adds one bad input to a clean manifest and must give exactly one diagnostic.
    ASSERT_EQ(diagnostics.size(), 1u) << c.field << "\n" << describe(diagnostics);
    EXPECT_EQ(diagnostics[0].field, c.field);
    EXPECT_EQ(diagnostics[0].severity, c.severity) << c.field;
    EXPECT_NE(diagnostics[0].message.find(c.says), std::string::npos) << diagnostics[0].message;
  }
  // Removed so the 3 GiB file does not stay in the temporary folder.
  std::filesystem::remove(dir_ + "/huge");
  // A 24-bit image has no table and does not disturb the others'.
  Diagnostics diagnostics = check(manifest("[backdrop]\nlogo = \"true.bmp\"\n"));
  EXPECT_TRUE(diagnostics.empty()) << describe(diagnostics);
}

// Every shortcut name and uninstall value, composed as the installer composes them:
// what it would quietly leave out turns the build away, naming the field and the limit.
TEST(Manifest, RefusesWhatTheInstallerWouldLeaveOut) {
  const std::string folder63(63, 'f');
  // Under "C:\Program Files (x86)\<63>\", the quoted "UninstallString" and "DisplayIcon"
  // (",1") both take 89 characters besides the uninstaller's name.
  auto uninstaller = [](size_t length) { return "uninst" + std::string(length - 10, 'u') + ".exe"; };
  // A 63-character folder, the longest allowed, with the uninstaller renamed: 89 + 38 = 127 fits a
  // value, 89 + 39 = 128 does not. Under "C:\Program Files", six characters shorter, 83 + 45 = 128
  // fails there too.
  auto longFolder = [&](size_t nameLength) {
    std::string text = edited("\"Acme Widget\"", "\"" + folder63 + "\"");
    return text.replace(text.find("\"uninst.exe\""), 12, "\"" + uninstaller(nameLength) + "\"");
  };
  struct Case {
    std::string text;
    const char* field;  // null: builds
    const char* says;
  };
  // "Uninstall " is 10 characters, so a 21-character name makes 31, 22 makes 32 and the
  // 29-character name 39. With the format "%s" the help shortcut is the name and " Help", so 27 +
  // 5 = 32 fails. A ':' or backslash in the name passes into the shortcut name and is refused
  // there.
  const Case cases[] = {
      // "Uninstall " and a 21-character name fill the 31 characters of a shortcut name.
      {edited("\"Widget\"", "\"" + std::string(21, 'w') + "\""), nullptr, ""},
      {edited("\"Widget\"", "\"" + std::string(22, 'w') + "\""), "product.uninstall_link_format",
       "32 characters; a shortcut name holds at most 31"},
      {edited("\"Widget\"", "\"Prism Kit Professional Editio\""), "product.uninstall_link_format",
       "\"Uninstall Prism Kit Professional Editio\", 39 characters"},
      // The help file's shortcut: the name and " Help".
      {edited("\"Uninstall %s\"", "\"%s\""), nullptr, ""},
      {[&] {
         std::string t = edited("\"Uninstall %s\"", "\"%s\"");
         return t.replace(t.find("\"Widget\""), 8, "\"" + std::string(27, 'w') + "\"");
       }(),
       "product.name", "help file's shortcut would be named"},
      {edited("\"Widget\"", "\"Widget: Pro\""), "product.uninstall_link_format", "':'"},
      {edited("\"Widget\"", "\"A\\\\B\""), "product.uninstall_link_format", "no folder"},
      {longFolder(38), nullptr, ""},
      {longFolder(39), "files[0].name", "\"C:\\Program Files (x86)\", the uninstall entry's "
       "\"UninstallString\" would be"},
      {longFolder(39), "files[0].name", "128 characters; its values hold at most 127"},
      {longFolder(45), "files[0].name", "installed under \"C:\\Program Files\""},
  };
  for (const Case& c : cases) {
    Diagnostics diagnostics = parseAndCheck(c.text);
    // A null field means the text must build; warnings are allowed.
    if (!c.field) {
      EXPECT_FALSE(hasErrors(diagnostics)) << describe(diagnostics);
      continue;
    }
    ASSERT_TRUE(hasErrors(diagnostics)) << c.field << " " << c.says;
    const Diagnostic& first = diagnostics.front();
    EXPECT_EQ(first.field, c.field) << describe(diagnostics);
    EXPECT_NE(first.message.find(c.says), std::string::npos) << describe(diagnostics);
  }
}

// A product name with a backslash would name no key of the product's own.
TEST(Manifest, RefusesAProductNameThatNamesNoUninstallKey) {
  // Other errors may come with this one, so the whole list is searched rather than its first
  // entry.
  Diagnostics diagnostics = parseAndCheck(edited("\"Widget\"", "\"A\\\\B\""));
  bool keyNamed = false;
  for (const Diagnostic& d : diagnostics)
    keyNamed = keyNamed || (d.field == "product.name" &&
                            d.message.find("would register none") != std::string::npos);
  EXPECT_TRUE(keyNamed) << describe(diagnostics);
}
