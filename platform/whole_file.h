// Reading a whole file into memory, for the tools and the tests (the setup program
// streams its files and never uses it). Built on the file layer.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "platform/file_io.h"

// Replaces bytes with the file's contents; false when it cannot be opened (a
// folder cannot) or read to its end.
bool readWholeFile(const std::string& path, std::vector<uint8_t>* bytes);
// The same from an open file's current position to its end as its size says;
// the caller closes it.
bool readOpenFile(FileHandle file, std::vector<uint8_t>* bytes);
