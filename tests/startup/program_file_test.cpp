// Checks the built setup program file: a 32-bit GUI program for Intel 386 that
// needs only system DLLs, carrying its configuration placeholder where the
// builder can find and fill it.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <string>
#include <vector>

#include "platform/whole_file.h"
#include "startup/installer_config.h"

namespace {

std::vector<uint8_t> readProgram() {
  std::vector<uint8_t> bytes;
  readWholeFile(GLUE_SETUP_EXE, &bytes);
  return bytes;
}

uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
  return at + 4 <= b.size() ? (uint32_t)(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24) : 0;
}
uint16_t u16(const std::vector<uint8_t>& b, size_t at) {
  return at + 2 <= b.size() ? (uint16_t)(b[at] | b[at + 1] << 8) : 0;
}

struct Section {
  std::string name;
  uint32_t virtualAddress, virtualSize, rawOffset, rawSize, characteristics;
};

struct PeFile {
  std::vector<uint8_t> bytes;
  size_t coff = 0, optional = 0;
  std::vector<Section> sections;

  bool parse() {
    if (bytes.size() < 0x40 || bytes[0] != 'M' || bytes[1] != 'Z') return false;
    size_t pe = u32(bytes, 0x3C);
    if (pe + 24 > bytes.size() || memcmp(&bytes[pe], "PE\0\0", 4) != 0) return false;
    coff = pe + 4;
    optional = coff + 20;
    uint16_t count = u16(bytes, coff + 2);
    size_t table = optional + u16(bytes, coff + 16);
    for (uint16_t i = 0; i < count; i++) {
      size_t s = table + 40u * i;
      if (s + 40 > bytes.size()) return false;
      Section section;
      section.name.assign((const char*)&bytes[s], strnlen((const char*)&bytes[s], 8));
      section.virtualSize = u32(bytes, s + 8);
      section.virtualAddress = u32(bytes, s + 12);
      section.rawSize = u32(bytes, s + 16);
      section.rawOffset = u32(bytes, s + 20);
      section.characteristics = u32(bytes, s + 36);
      sections.push_back(section);
    }
    return true;
  }

  // File offset of a relative virtual address, or 0.
  size_t fileOffset(uint32_t rva) const {
    for (const Section& s : sections)
      if (rva >= s.virtualAddress && rva < s.virtualAddress + s.rawSize)
        return s.rawOffset + (rva - s.virtualAddress);
    return 0;
  }

  const Section* sectionAt(size_t offset) const {
    for (const Section& s : sections)
      if (offset >= s.rawOffset && offset < (size_t)s.rawOffset + s.rawSize) return &s;
    return nullptr;
  }

  std::vector<std::string> importedDlls() const {
    std::vector<std::string> dlls;
    uint32_t importRva = u32(bytes, optional + 104);
    size_t at = fileOffset(importRva);
    for (; at && at + 20 <= bytes.size(); at += 20) {
      uint32_t nameRva = u32(bytes, at + 12);
      if (nameRva == 0) break;
      size_t name = fileOffset(nameRva);
      if (!name) break;
      dlls.emplace_back((const char*)&bytes[name]);
    }
    return dlls;
  }

  // The functions imported by name, every DLL's together.
  std::vector<std::string> importedFunctions() const {
    std::vector<std::string> functions;
    size_t at = fileOffset(u32(bytes, optional + 104));
    for (; at && at + 20 <= bytes.size() && u32(bytes, at + 12) != 0; at += 20) {
      uint32_t thunks = u32(bytes, at) ? u32(bytes, at) : u32(bytes, at + 16);
      for (size_t t = fileOffset(thunks); t && t + 4 <= bytes.size() && u32(bytes, t); t += 4) {
        uint32_t entry = u32(bytes, t);
        if (entry & 0x80000000u) continue;  // by ordinal
        size_t name = fileOffset(entry);
        if (name && name + 2 < bytes.size()) functions.emplace_back((const char*)&bytes[name + 2]);
      }
    }
    return functions;
  }
};

class ProgramFile : public ::testing::Test {
 protected:
  void SetUp() override {
    program.bytes = readProgram();
    ASSERT_FALSE(program.bytes.empty()) << "build the windows preset first: " << GLUE_SETUP_EXE;
    ASSERT_TRUE(program.parse()) << "not a PE file";
  }
  PeFile program;
};

TEST_F(ProgramFile, IsA32BitGuiProgramForI386) {
  EXPECT_EQ(u16(program.bytes, program.coff), 0x014C) << "machine";
  EXPECT_EQ(u16(program.bytes, program.optional), 0x010B) << "PE32 optional header";
  EXPECT_EQ(u16(program.bytes, program.optional + 68), 2) << "GUI subsystem";
  EXPECT_EQ(u32(program.bytes, program.coff + 4), 0u) << "no time stamp: builds are reproducible";
}

TEST_F(ProgramFile, NeedsOnlySystemDlls) {
  const char* system[] = {"kernel32.dll", "user32.dll", "gdi32.dll",    "advapi32.dll",
                          "shell32.dll",  "ole32.dll",  "oleaut32.dll", "comctl32.dll",
                          "msvcrt.dll",   "comdlg32.dll"};
  std::vector<std::string> dlls = program.importedDlls();
  ASSERT_FALSE(dlls.empty());
  for (const std::string& dll : dlls) {
    bool known = false;
    for (const char* s : system) known |= strcasecmp(dll.c_str(), s) == 0;
    EXPECT_TRUE(known) << dll << " is not a system DLL";
  }
}

// The loader finds a KnownDLL in the system's own list before any folder: one of
// these can never be taken from beside the program. (The DLLs of this list that
// Windows 7 to 11 all hold there; COMCTL32 is none of them.)
TEST_F(ProgramFile, ImportsOnlyKnownDllsAndDelaysNone) {
  const char* known[] = {"advapi32.dll", "clbcatq.dll",  "comdlg32.dll", "gdi32.dll",
                         "imagehlp.dll", "imm32.dll",    "kernel32.dll", "msctf.dll",
                         "msvcrt.dll",   "normaliz.dll", "nsi.dll",      "ole32.dll",
                         "oleaut32.dll", "psapi.dll",    "rpcrt4.dll",   "sechost.dll",
                         "setupapi.dll", "shell32.dll",  "shlwapi.dll",  "user32.dll",
                         "wldap32.dll",  "ws2_32.dll"};
  std::vector<std::string> dlls = program.importedDlls();
  ASSERT_FALSE(dlls.empty());
  for (const std::string& dll : dlls) {
    bool isKnown = false;
    for (const char* k : known) isKnown |= strcasecmp(dll.c_str(), k) == 0;
    EXPECT_TRUE(isKnown) << dll << " is no KnownDLL: a copy beside the setup would be loaded";
  }
  // Delayed imports are loaded by name later, by a search that a planted DLL can win.
  EXPECT_EQ(u32(program.bytes, program.optional + 96 + 13 * 8), 0u) << "delay-import table";
}

// The program has its ways on Windows 95, 98 and ME and on NT 4.0 (its 9x
// self-removal, DLL search and start of the installed program fall back where a
// newer call is missing): a newer call among its imports would keep the loader from
// starting it there at all. Newer calls are looked up at run time instead.
TEST_F(ProgramFile, ImportsNothingThatOlderWindowsLacks) {
  const char* newer[] = {"GetFileSizeEx",
                         "SetFilePointerEx",
                         "GetShellWindow",
                         "SetDllDirectoryA",
                         "SetDefaultDllDirectories",
                         "InitializeProcThreadAttributeList",
                         "UpdateProcThreadAttribute",
                         "DeleteProcThreadAttributeList",
                         "GetFileAttributesExA",
                         "ConvertStringSecurityDescriptorToSecurityDescriptorA"};
  std::vector<std::string> functions = program.importedFunctions();
  ASSERT_GT(functions.size(), 20u);
  for (const std::string& function : functions)
    for (const char* n : newer) EXPECT_NE(function, n) << "imported by name";
}

TEST_F(ProgramFile, CarriesThePlaceholderOnceInWritableData) {
  // The words 0x474C5531 0x474C5532 ("GLU1" "GLU2") as stored, little-endian.
  const uint8_t marker[8] = {0x31, 0x55, 0x4C, 0x47, 0x32, 0x55, 0x4C, 0x47};
  std::vector<size_t> found;
  for (size_t i = 0; i + 8 <= program.bytes.size(); i++)
    if (memcmp(&program.bytes[i], marker, 8) == 0) found.push_back(i);
  ASSERT_EQ(found.size(), 1u);
  size_t at = found[0];
  // The builder's copy runs in 16384-byte chunks and cannot see a marker cut in two.
  EXPECT_EQ(at / 16384, (at + 7) / 16384) << "marker at " << at << " straddles a chunk";
  const Section* section = program.sectionAt(at);
  ASSERT_NE(section, nullptr);
  EXPECT_TRUE(section->characteristics & 0x80000000u) << section->name << " is not writable";
  EXPECT_TRUE(section->characteristics & 0x00000040u) << section->name << " is not initialized data";
  EXPECT_LE(at + CONFIG_RECORD_SIZE, (size_t)section->rawOffset + section->rawSize)
      << "no room for the whole record in the file";
}

}  // namespace
