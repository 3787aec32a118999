#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/safe_files.h"

static int kindOf(const struct stat* st) {
  if (S_ISREG(st->st_mode)) return KIND_REGULAR;
  if (S_ISDIR(st->st_mode)) return KIND_FOLDER;
  if (S_ISCHR(st->st_mode) || S_ISBLK(st->st_mode)) return KIND_DEVICE;
  if (S_ISFIFO(st->st_mode)) return KIND_FIFO;
  if (S_ISLNK(st->st_mode)) return KIND_LINK;
  return KIND_OTHER;
}

static void identityOf(const struct stat* st, FileIdentity* identity) {
  identity->device = (uint64_t)st->st_dev;
  identity->file = (uint64_t)st->st_ino;
}

int pathKind(const char* path, FileIdentity* identity) {
  struct stat st;
  if (stat(path, &st) != 0) return errno == ENOENT ? KIND_ABSENT : KIND_UNREADABLE;
  identityOf(&st, identity);
  return kindOf(&st);
}

// Keeps fd when it is a regular file (back in blocking mode), else closes it.
static int keepIfRegular(int fd, FileHandle* handle, FileIdentity* identity, int64_t* size) {
  struct stat st;
  int kind = fstat(fd, &st) == 0 ? kindOf(&st) : KIND_UNREADABLE;
  if (kind == KIND_REGULAR && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
    kind = KIND_UNREADABLE;
  if (kind != KIND_REGULAR) {
    close(fd);
    return kind;
  }
  identityOf(&st, identity);
  if (size) *size = (int64_t)st.st_size;
  *handle = (FileHandle)fd;
  return KIND_REGULAR;
}

int openRegularInput(const char* path, FileHandle* handle, int64_t* size, FileIdentity* identity) {
  *handle = INVALID_FILE;
  // Devices and FIFOs are not even opened; the check after opening catches a swap.
  struct stat before;
  if (stat(path, &before) == 0 && kindOf(&before) != KIND_REGULAR) return kindOf(&before);
  // Without O_NONBLOCK, opening a FIFO waits for a writer.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? KIND_ABSENT : KIND_UNREADABLE;
  return keepIfRegular(fd, handle, identity, size);
}

int openOutputNoFollow(const char* path, FileHandle* handle, FileIdentity* identity) {
  *handle = INVALID_FILE;
  struct stat st;
  if (lstat(path, &st) == 0 && kindOf(&st) != KIND_REGULAR) return kindOf(&st);
  // O_NOFOLLOW and O_NONBLOCK: a link or a FIFO put there meanwhile is not opened
  // through, nor waited on.
  int fd = open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return errno == ELOOP ? KIND_LINK : KIND_UNREADABLE;
  return keepIfRegular(fd, handle, identity, NULL);
}

int truncateOutput(FileHandle handle) {
  return handle != INVALID_FILE && ftruncate((int)handle, 0) == 0 &&
         lseek((int)handle, 0, SEEK_SET) == 0;
}

// The removal on a signal: the path in a static buffer, and only unlink and _exit
// in the handler.
static const int ENDING_SIGNALS[] = {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM};
const int ENDING_SIGNAL_COUNT = (int)(sizeof ENDING_SIGNALS / sizeof ENDING_SIGNALS[0]);
static char partToRemove[4096];                                  // armPartRemoval writes it
static volatile sig_atomic_t partArmed;                          // 1 while a signal must remove it
static struct sigaction previousActions[ENDING_SIGNAL_COUNT];    // armPartRemoval saves them
static int actionInstalled[ENDING_SIGNAL_COUNT];                 // 1 where the handler replaced one

extern "C" void removePartAndExit(int signalNumber) {
  if (partArmed) unlink(partToRemove);
  _exit(128 + signalNumber);
}

static void armPartRemoval(const char* partPath) {
  size_t length = strlen(partPath);
  if (length >= sizeof partToRemove) return;
  memcpy(partToRemove, partPath, length + 1);
  partArmed = 1;
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = removePartAndExit;
  sigfillset(&action.sa_mask);
  for (int i = 0; i < ENDING_SIGNAL_COUNT; i++) {
    actionInstalled[i] = 0;
    // A signal ignored when we started (a background job of a script) stays ignored.
    if (sigaction(ENDING_SIGNALS[i], NULL, &previousActions[i]) != 0 ||
        previousActions[i].sa_handler == SIG_IGN)
      continue;
    actionInstalled[i] = sigaction(ENDING_SIGNALS[i], &action, NULL) == 0;
  }
}

void forgetPartHandle(void) {}

static void holdEndingSignals(int hold, sigset_t* before) {
  sigset_t ending;
  sigemptyset(&ending);
  for (int i = 0; i < ENDING_SIGNAL_COUNT; i++) sigaddset(&ending, ENDING_SIGNALS[i]);
  if (hold)
    sigprocmask(SIG_BLOCK, &ending, before);
  else
    sigprocmask(SIG_SETMASK, before, NULL);
}

static int createUniqueFile(const char* target, char* partPath, int32_t size, FileHandle* handle) {
  const char* slash = strrchr(target, '/');
  int folderLength = slash ? (int)(slash - target + 1) : 0;
  static unsigned counter;
  for (int attempt = 0; attempt < 100; attempt++) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    uint32_t mix = (uint32_t)now.tv_nsec ^ ((uint32_t)getpid() << 12) ^ (++counter * 2654435761u);
    int n = snprintf(partPath, (size_t)size, "%.*sgluepack-part-%08x", folderLength, target,
                     (unsigned)mix);
    if (n < 0 || n >= size) return 0;
    // O_EXCL also refuses a link of that name, dangling or not.
    int fd = open(partPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      *handle = (FileHandle)fd;
      return 1;
    }
    if (errno != EEXIST) return 0;
  }
  return 0;
}

int createPartFile(const char* target, char* partPath, int32_t size, FileHandle* handle) {
  *handle = INVALID_FILE;
  // Held from before the file exists until its removal is armed.
  sigset_t before;
  holdEndingSignals(1, &before);
  int ok = createUniqueFile(target, partPath, size, handle);
  if (ok) armPartRemoval(partPath);
  holdEndingSignals(0, &before);
  return ok;
}

void disarmPartRemoval(void) {
  partArmed = 0;
  for (int i = 0; i < ENDING_SIGNAL_COUNT; i++) {
    if (actionInstalled[i]) sigaction(ENDING_SIGNALS[i], &previousActions[i], NULL);
    actionInstalled[i] = 0;
  }
}

const char* lastFailureText(void) { return strerror(errno); }

int commitPartFile(const char* partPath, const char* target) {
  sigset_t before;
  holdEndingSignals(1, &before);
  int ok = rename(partPath, target) == 0;
  if (ok) disarmPartRemoval();
  holdEndingSignals(0, &before);
  return ok;
}
