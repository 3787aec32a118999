// Throughput of the codec against zlib (level 6, inflate) on the same data in the
// same run. The corpus is gathered from files that Debian packages install:
// headers and documentation (text), Wine's PE executables and DLLs, and gzip
// files (already compressed). Each file is one stream, as in an archive.
//
//   codec_bench                 the table
//   codec_bench --only KIND OP MB
//       ours only, once, on MB megabytes of one kind (text, executables,
//       compressed) for one operation (compress, expand); for
//       valgrind --tool=callgrind --toggle-collect=compressStream (or expandStream)
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "codec/block_stream.h"

typedef std::vector<uint8_t> Bytes;

struct Kind {
  const char* name;
  std::vector<const char*> roots;
  std::vector<const char*> suffixes;
  size_t budget;
  std::vector<Bytes> files;
  size_t total = 0;
};

static bool hasSuffix(const std::string& s, const char* suffix) {
  size_t n = strlen(suffix);
  return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, suffix) == 0;
}

static void listFiles(const std::string& dir, const Kind& kind, std::vector<std::string>* out) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::string path = dir + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      listFiles(path, kind, out);
    } else if (S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size < 4 << 20) {
      for (const char* suffix : kind.suffixes) {
        if (hasSuffix(name, suffix)) {
          out->push_back(path);
          break;
        }
      }
    }
  }
}

static Bytes readWhole(const std::string& path) {
  Bytes data;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return data;
  uint8_t chunk[65536];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) data.insert(data.end(), chunk, chunk + n);
  fclose(f);
  return data;
}

static void gather(Kind* kind) {
  std::vector<std::string> paths;
  for (const char* root : kind->roots) listFiles(root, *kind, &paths);
  // A spread over the whole list rather than the first directories only.
  size_t step = 1;
  size_t sizeSum = 0;
  for (const std::string& p : paths) {
    struct stat st;
    if (stat(p.c_str(), &st) == 0) sizeSum += (size_t)st.st_size;
  }
  if (sizeSum > kind->budget) step = sizeSum / kind->budget + 1;
  for (size_t i = 0; i < paths.size() && kind->total < kind->budget; i += step) {
    Bytes data = readWhole(paths[i]);
    if (data.empty()) continue;
    kind->total += data.size();
    kind->files.push_back(std::move(data));
  }
}

static double now() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);  // CPU time: the machine is shared
  return (double)ts.tv_sec + ts.tv_nsec * 1e-9;
}

struct Packed {
  std::vector<Bytes> ours, zlib;
  size_t oursSize = 0, zlibSize = 0;
};

static void compressOurs(const Kind& kind, Packed* p) {
  p->ours.resize(kind.files.size());
  p->oursSize = 0;
  for (size_t i = 0; i < kind.files.size(); i++) {
    const Bytes& f = kind.files[i];
    Bytes& out = p->ours[i];
    out.resize(f.size() * 9 / 8 + 1024);
    setStreamEndpoints(f.data(), (int32_t)f.size(), out.data(), (int32_t)out.size());
    if (compressStream(INVALID_FILE, INVALID_FILE, (int32_t)f.size()) != 1) {
      fprintf(stderr, "compression failed\n");
      exit(1);
    }
    out.resize((size_t)totalWritten);
    p->oursSize += out.size();
  }
}

static void expandOurs(const Kind& kind, const Packed& p, Bytes* scratch) {
  for (size_t i = 0; i < kind.files.size(); i++) {
    const Bytes& in = p.ours[i];
    scratch->resize(kind.files[i].size());
    setStreamEndpoints(in.data(), (int32_t)in.size(), scratch->data(), (int32_t)scratch->size());
    if (expandStream(INVALID_FILE, INVALID_FILE) != 1 || *scratch != kind.files[i]) {
      fprintf(stderr, "expansion failed\n");
      exit(1);
    }
  }
}

static void compressZlib(const Kind& kind, Packed* p) {
  p->zlib.resize(kind.files.size());
  p->zlibSize = 0;
  for (size_t i = 0; i < kind.files.size(); i++) {
    const Bytes& f = kind.files[i];
    uLongf n = compressBound(f.size());
    p->zlib[i].resize(n);
    compress2(p->zlib[i].data(), &n, f.data(), f.size(), 6);
    p->zlib[i].resize(n);
    p->zlibSize += n;
  }
}

static void expandZlib(const Kind& kind, const Packed& p, Bytes* scratch) {
  for (size_t i = 0; i < kind.files.size(); i++) {
    scratch->resize(kind.files[i].size());
    uLongf n = scratch->size();
    if (uncompress(scratch->data(), &n, p.zlib[i].data(), p.zlib[i].size()) != Z_OK || n != scratch->size()) {
      fprintf(stderr, "inflate failed\n");
      exit(1);
    }
  }
}

// Best of a few runs, in MB/s of uncompressed data.
template <typename F>
static double throughput(size_t bytes, int runs, F f) {
  double best = 1e9;
  for (int i = 0; i < runs; i++) {
    double t0 = now();
    f();
    best = std::min(best, now() - t0);
  }
  return bytes / 1e6 / best;
}

int main(int argc, char** argv) {
  Kind kinds[] = {
      {"text", {"/usr/include", "/usr/share/doc"}, {".h", ".hpp", ".txt", ".md", ".html", "README"}, 10u << 20, {}},
      {"executables", {"/usr/lib/i386-linux-gnu/wine", "/usr/lib/wine"}, {".dll", ".exe"}, 10u << 20, {}},
      {"compressed", {"/usr/share/doc"}, {".gz"}, 5u << 20, {}},
  };
  const char* onlyKind = argc == 5 && strcmp(argv[1], "--only") == 0 ? argv[2] : nullptr;
  const char* onlyOp = onlyKind ? argv[3] : nullptr;
  for (Kind& k : kinds) {
    if (onlyKind && strcmp(onlyKind, k.name) != 0) continue;
    if (onlyKind) k.budget = (size_t)(atof(argv[4]) * 1e6);
    gather(&k);
  }

  if (onlyKind) {
    for (Kind& k : kinds) {
      if (strcmp(onlyKind, k.name) != 0) continue;
      Packed p;
      Bytes scratch;
      compressOurs(k, &p);
      if (strcmp(onlyOp, "expand") == 0) expandOurs(k, p, &scratch);
      printf("%s: %zu bytes in %zu files\n", k.name, k.total, k.files.size());
    }
    return 0;
  }

  printf("%-12s %8s %7s | %9s %9s %6s | %9s %9s %6s | %10s %10s %6s\n", "kind", "MB", "files",
         "ours c", "zlib6 c", "ratio", "ours x", "inflate", "ratio", "ours size", "zlib size", "ratio");
  double sums[4] = {0, 0, 0, 0};  // seconds per kind summed: ours c, zlib c, ours x, inflate
  size_t allBytes = 0, allOurs = 0, allZlib = 0;
  const int runs = 3;
  for (Kind& k : kinds) {
    if (k.files.empty()) continue;
    Packed p;
    Bytes scratch;
    double oc = throughput(k.total, runs, [&] { compressOurs(k, &p); });
    double zc = throughput(k.total, runs, [&] { compressZlib(k, &p); });
    double ox = throughput(k.total, runs, [&] { expandOurs(k, p, &scratch); });
    double zx = throughput(k.total, runs, [&] { expandZlib(k, p, &scratch); });
    printf("%-12s %8.2f %7zu | %9.1f %9.1f %6.2f | %9.1f %9.1f %6.2f | %10zu %10zu %6.3f\n", k.name,
           k.total / 1e6, k.files.size(), oc, zc, oc / zc, ox, zx, ox / zx, p.oursSize, p.zlibSize,
           (double)p.oursSize / p.zlibSize);
    double mb = k.total / 1e6;
    sums[0] += mb / oc;
    sums[1] += mb / zc;
    sums[2] += mb / ox;
    sums[3] += mb / zx;
    allBytes += k.total;
    allOurs += p.oursSize;
    allZlib += p.zlibSize;
  }
  double mb = allBytes / 1e6;
  printf("%-12s %8.2f %7s | %9.1f %9.1f %6.2f | %9.1f %9.1f %6.2f | %10zu %10zu %6.3f\n", "total", mb, "",
         mb / sums[0], mb / sums[1], sums[1] / sums[0], mb / sums[2], mb / sums[3], sums[3] / sums[2],
         allOurs, allZlib, (double)allOurs / allZlib);
  return 0;
}
