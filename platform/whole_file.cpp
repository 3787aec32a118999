/*
 * Loads a file's bytes into a vector over the file layer. readWholeFile opens the path and closes
 * it after readOpenFile, which sizes the vector from fileSize and fills it in chunks.
 */
#include "platform/whole_file.h"

#include "platform/file_io.h"

bool readOpenFile(FileHandle file, std::vector<uint8_t>* bytes) {
  bytes->clear();
  int64_t size = fileSize(file);
  bool ok = size >= 0 && (uint64_t)size <= bytes->max_size();
  if (ok) {
    bytes->resize((size_t)size);
    int64_t done = 0;
    while (ok && done < size) {
      int64_t left = size - done;
      // Chunks are capped at 2^30 bytes so that each count fits fileRead's int32_t.
      int32_t want = left < (1 << 30) ? (int32_t)left : (1 << 30);
      int32_t got = fileRead(file, bytes->data() + done, want);
      // A read returning 0 before the size is reached, as with a file that shrank meanwhile,
      // counts as failure and empties the vector.
      ok = got > 0;
      done += got;
    }
  }
  if (!ok) bytes->clear();
  return ok;
}

bool readWholeFile(const std::string& path, std::vector<uint8_t>* bytes) {
  bytes->clear();
  FileHandle file = fileOpenRead(path.c_str());
  if (file == INVALID_FILE) return false;
  bool ok = readOpenFile(file, bytes);
  fileClose(file);
  return ok;
}
