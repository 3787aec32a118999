// Runs a fuzz target over the files of its corpus without the fuzzer, so that the
// corpus is replayed by every test run (and under sanitizers when the build has them).
#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/whole_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

static int replayFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!readWholeFile(path, &bytes)) {
    fprintf(stderr, "cannot read %s\n", path.c_str());
    return 1;
  }
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  return 0;
}

int main(int argc, char** argv) {
  int files = 0, failures = 0;
  for (int i = 1; i < argc; i++) {
    struct stat st;
    if (stat(argv[i], &st) != 0) {
      fprintf(stderr, "no such corpus: %s\n", argv[i]);
      return 1;
    }
    if (!S_ISDIR(st.st_mode)) {
      failures += replayFile(argv[i]);
      files++;
      continue;
    }
    DIR* dir = opendir(argv[i]);
    while (struct dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      failures += replayFile(std::string(argv[i]) + "/" + entry->d_name);
      files++;
    }
    closedir(dir);
  }
  printf("replayed %d inputs\n", files);
  return failures ? 1 : 0;
}
