#include "platform/builder_platform.h"

#include "platform/safe_files.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sched.h>
#include <sys/prctl.h>
#endif

FileHandle fileCreateTemporary(const char* directory) {
  if (!directory) return INVALID_FILE;
#ifdef O_TMPFILE
  int fd = open(directory, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return (FileHandle)fd;
#endif
  // A file system without unnamed files: a named one, unlinked at once.
  static const char TEMPLATE[] = "/.gluepack-XXXXXX";
  size_t length = strlen(directory);
  char path[4096];
  if (length + sizeof TEMPLATE > sizeof path) return INVALID_FILE;
  memcpy(path, directory, length);
  memcpy(path + length, TEMPLATE, sizeof TEMPLATE);
  int named = mkostemp(path, O_CLOEXEC);
  if (named < 0) return INVALID_FILE;
  unlink(path);
  return (FileHandle)named;
}

int processorCount(void) {
#ifdef __linux__
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
    return CPU_COUNT(&allowed);
#endif
  long count = sysconf(_SC_NPROCESSORS_ONLN);
  return count < 1 ? 1 : count > 1024 ? 1024 : (int)count;
}

int workersAvailable(void) { return 1; }

void* sharedMemory(size_t bytes) {
  void* memory = mmap(NULL, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  return memory == MAP_FAILED ? NULL : memory;
}

intptr_t startWorker(int (*work)(void* context), void* context) {
  pid_t builder = getpid();
  pid_t pid = fork();
  if (pid < 0) return 0;
  if (pid > 0) return (intptr_t)pid;
  // The worker: the part file is the builder's to remove, so the ending signals
  // get back what they did before it was made; a worker whose builder is gone has
  // nobody to hand its work to.
  disarmPartRemoval();
#ifdef __linux__
  prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
  if (getppid() != builder) _exit(255);  // the builder ended before the line above
  // _exit: the builder's buffered output and its destructors are not the worker's.
  _exit(work(context) & 0xFF);
}

intptr_t waitForWorker(int* result) {
  int status = 0;
  pid_t pid;
  do {
    pid = waitpid(-1, &status, 0);
  } while (pid < 0 && errno == EINTR);
  if (pid <= 0) return 0;
  if (result) *result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return (intptr_t)pid;
}

void stopWorker(intptr_t id) {
  if (id > 0) kill((pid_t)id, SIGKILL);
}
