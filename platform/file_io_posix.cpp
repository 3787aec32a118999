/*
 * Implements the file layer's calls over POSIX descriptors: a FileHandle is the descriptor itself,
 * and any negative result becomes INVALID_FILE. The open calls return handles that the read,
 * write, seek, size and close calls take. Read and write loop until the whole count has moved or a
 * call fails. A file-wide flag set by fileCreateRefusesLinks adds O_NOFOLLOW to both create calls
 * made after it. holdOwnProgramFile keeps one descriptor on the running program's file in a
 * static, so it must succeed before openOwnProgramFile returns anything valid.
 */
#include "platform/file_io.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

static FileHandle fromDescriptor(int fd) { return fd < 0 ? INVALID_FILE : (FileHandle)fd; }

FileHandle fileOpenRead(const char* path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return INVALID_FILE;
  struct stat st;
  // Opening a folder read-only can succeed, so fstat rejects it here, and the descriptor is closed
  // so it does not leak.
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return INVALID_FILE;
  }
  return fromDescriptor(fd);
}

static int noFollow = 0;

void fileCreateRefusesLinks(int on) { noFollow = on ? O_NOFOLLOW : 0; }

FileHandle fileCreate(const char* path) {
  return fromDescriptor(open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | noFollow, 0644));
}

int fileCreateNew(const char* path, FileHandle* handle) {
  int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | noFollow, 0644);
  *handle = fromDescriptor(fd);
  if (fd >= 0) return CREATE_NEW_OK;
  return errno == EEXIST ? CREATE_NEW_EXISTS : CREATE_NEW_FAILED;
}

int32_t fileRead(FileHandle handle, void* buffer, int32_t count) {
  if (handle == INVALID_FILE || count <= 0) return 0;
  int32_t done = 0;
  while (done < count) {
    ssize_t n = read((int)handle, (char*)buffer + done, (size_t)(count - done));
    // A signal that interrupts the call is retried. End of file (0) or any other error stops the
    // loop, and the partial count is returned.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += (int32_t)n;
  }
  return done;
}

int32_t fileWrite(FileHandle handle, const void* buffer, int32_t count) {
  if (handle == INVALID_FILE || count <= 0) return 0;
  int32_t done = 0;
  while (done < count) {
    ssize_t n = write((int)handle, (const char*)buffer + done, (size_t)(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += (int32_t)n;
  }
  return done;
}

int fileSeek(FileHandle handle, uint32_t offset) {
  if (handle == INVALID_FILE) return 0;
  // Succeeds only when the new position equals the offset asked for.
  return lseek((int)handle, (off_t)offset, SEEK_SET) == (off_t)offset;
}

int fileSeekBy(FileHandle handle, int32_t delta) {
  if (handle == INVALID_FILE) return 0;
  return lseek((int)handle, (off_t)delta, SEEK_CUR) >= 0;
}

int64_t fileTell(FileHandle handle) {
  if (handle == INVALID_FILE) return -1;
  off_t at = lseek((int)handle, 0, SEEK_CUR);
  return at < 0 ? -1 : (int64_t)at;
}

int64_t fileSize(FileHandle handle) {
  struct stat st;
  if (handle == INVALID_FILE || fstat((int)handle, &st) != 0) return -1;
  return (int64_t)st.st_size;
}

void fileClose(FileHandle handle) {
  if (handle != INVALID_FILE) close((int)handle);
}

int fileDelete(const char* path) { return unlink(path) == 0; }

int fileRename(const char* from, const char* to) { return rename(from, to) == 0; }

int ownProgramPath(char* buffer, int32_t size) {
  if (size <= 0) return 0;
  ssize_t n = readlink("/proc/self/exe", buffer, (size_t)size);
  // readlink does not terminate the text. A result that fills the whole buffer may be cut, so it
  // counts as failure; this also keeps room for the terminator written below.
  if (n <= 0 || n >= size) {
    buffer[0] = 0;
    return 0;
  }
  buffer[n] = 0;
  return 1;
}

static int heldProgramFile = -1;

int holdOwnProgramFile(void) {
  if (heldProgramFile >= 0) return 1;
  char path[4096];
  if (!ownProgramPath(path, sizeof path)) return 0;
  FileHandle file = fileOpenRead(path);
  if (file == INVALID_FILE) return 0;
  heldProgramFile = (int)file;
  return 1;
}

FileHandle openOwnProgramFile(void) {
  if (heldProgramFile < 0) return INVALID_FILE;
  // Each call returns a new duplicate the caller may close without losing the held descriptor;
  // duplicates share one file position.
  return fromDescriptor(fcntl(heldProgramFile, F_DUPFD_CLOEXEC, 0));
}
