// Throughput of the codec against two peers on the same data in the same run:
// zlib (level 6, inflate) and the tests' literal reference coder (the same bytes
// by the straightforward algorithm). The corpus is gathered from files that
// Debian packages install: headers and documentation (text), Wine's PE
// executables and DLLs, and already-compressed data of three sorts: gzip files
// (which zlib stores rather than codes, so that inflate runs at copying speed),
// images (PNG, JPEG, GIF) and Java archives. Each file is one stream, as in an
// archive.
//
//   codec_bench                 both tables
//   codec_bench --only KIND [--direction compress|expand] [--mb MB] [--repeat N]
//       ours only, once (or best of N), on MB megabytes (default: the kind's whole share) of
//       one kind (text, executables, gzip, images, jar); expanding compresses
//       first. For instructions per byte:
//       valgrind --tool=callgrind --toggle-collect=compressStream (or expandStream)
//   codec_bench --only KIND OP MB      the same, positional
//   codec_bench --best          the builder's second encoder against the default
//       one on the same corpus: sizes, gains and compression time, in one run;
//       every stream it writes is expanded by the decoder and compared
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
#include "codec/lzh_optimal.h"
#include "platform/whole_file.h"
#include "reference_coder.h"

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
  readWholeFile(path, &data);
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
  std::vector<Bytes> ours, zlib, reference;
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

// The reference coder's stream, framed as ours; it must be ours byte for byte.
static void compressReference(const Kind& kind, Packed* p) {
  p->reference.resize(kind.files.size());
  for (size_t i = 0; i < kind.files.size(); i++) p->reference[i] = referenceFrame(referenceEncode(kind.files[i]));
}

static void expandReference(const Kind& kind, const Packed& p, Bytes* scratch) {
  Bytes coded;
  for (size_t i = 0; i < kind.files.size(); i++) {
    if (!referenceUnframe(p.ours[i], &coded)) {
      fprintf(stderr, "reference unframing failed\n");
      exit(1);
    }
    *scratch = referenceDecode(coded);
    if (*scratch != kind.files[i]) {
      fprintf(stderr, "reference expansion failed\n");
      exit(1);
    }
  }
}

// The second encoder's streams; each must expand to its file.
static size_t compressBest(const Kind& kind, std::vector<Bytes>* coded) {
  coded->resize(kind.files.size());
  size_t total = 0;
  for (size_t i = 0; i < kind.files.size(); i++) {
    const Bytes& f = kind.files[i];
    Bytes& out = (*coded)[i];
    out.resize(f.size() * 9 / 8 + 1024);
    setStreamEndpoints(f.data(), (int32_t)f.size(), out.data(), (int32_t)out.size());
    if (compressStreamOptimal(INVALID_FILE, INVALID_FILE, (int32_t)f.size()) != 1) {
      fprintf(stderr, "compression failed\n");
      exit(1);
    }
    out.resize((size_t)totalWritten);
    total += out.size();
  }
  return total;
}

// Per kind: the default encoder's size, the second encoder's alone and with the
// builder's rule (the default's stream wherever it is not larger), their gains,
// and the time of each in the same interleaved rounds: the second alone, and the
// builder's whole cost (both encoders).
static int compareBest(Kind* kinds, size_t count, int runs) {
  printf("The second encoder (build --best) against the default, CPU time, best of %d interleaved rounds\n\n",
         runs);
  printf("%-12s %6s | %9s %9s %7s %9s %7s | %7s %7s %6s %6s\n", "kind", "MB", "default", "best", "gain",
         "kept", "gain", "def c", "best c", "ratio", "both");
  size_t sums[3] = {0, 0, 0};
  double secondsSum[2] = {0, 0};
  for (size_t k = 0; k < count; k++) {
    Kind& kind = kinds[k];
    if (kind.files.empty()) continue;
    Packed p;
    std::vector<Bytes> best;
    Bytes scratch;
    double seconds[2] = {1e9, 1e9};
    size_t bestSize = 0;
    for (int round = 0; round < runs; round++) {
      double t0 = now();
      compressOurs(kind, &p);
      double t1 = now();
      bestSize = compressBest(kind, &best);
      double t2 = now();
      seconds[0] = std::min(seconds[0], t1 - t0);
      seconds[1] = std::min(seconds[1], t2 - t1);
    }
    size_t kept = 0;
    for (size_t i = 0; i < kind.files.size(); i++) {
      scratch.resize(kind.files[i].size());
      setStreamEndpoints(best[i].data(), (int32_t)best[i].size(), scratch.data(), (int32_t)scratch.size());
      if (expandStream(INVALID_FILE, INVALID_FILE) != 1 || scratch != kind.files[i]) {
        fprintf(stderr, "%s: file %zu: the second encoder's stream does not expand to it\n", kind.name, i);
        return 1;
      }
      kept += std::min(best[i].size(), p.ours[i].size());
    }
    printf("%-12s %6.2f | %9zu %9zu %6.2f%% %9zu %6.2f%% | %7.1f %7.1f %6.2f %6.2f\n", kind.name,
           kind.total / 1e6, p.oursSize, bestSize, 100.0 * (1.0 - (double)bestSize / p.oursSize), kept,
           100.0 * (1.0 - (double)kept / p.oursSize), kind.total / 1e6 / seconds[0],
           kind.total / 1e6 / seconds[1], seconds[1] / seconds[0], (seconds[0] + seconds[1]) / seconds[0]);
    sums[0] += p.oursSize;
    sums[1] += bestSize;
    sums[2] += kept;
    secondsSum[0] += seconds[0];
    secondsSum[1] += seconds[1];
  }
  printf("%-12s %6s | %9zu %9zu %6.2f%% %9zu %6.2f%% | %7s %7s %6.2f %6.2f\n", "total", "", sums[0], sums[1],
         100.0 * (1.0 - (double)sums[1] / sums[0]), sums[2], 100.0 * (1.0 - (double)sums[2] / sums[0]), "", "",
         secondsSum[1] / secondsSum[0], (secondsSum[0] + secondsSum[1]) / secondsSum[0]);
  printf("\nkept: the smaller of the two streams per file, as build --best keeps it; "
         "ratio: time of the second encoder over the default's; both: the two together over the default's\n");
  return 0;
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
      {"gzip", {"/usr/share/doc"}, {".gz"}, 3u << 20, {}},
      {"images", {"/usr/share/icons", "/usr/share/pixmaps", "/usr/share/doc", "/usr/share/backgrounds", "/usr/share/images"},
       {".png", ".jpg", ".jpeg", ".gif"}, 3u << 20, {}},
      {"jar", {"/usr/share/java"}, {".jar"}, 3u << 20, {}},
  };
  const char* onlyKind = nullptr;
  const char* onlyOp = "compress";
  double onlyMb = 0;
  int repeat = 1;
  bool compareEncoders = false;
  if (argc == 5 && strcmp(argv[1], "--only") == 0 && argv[3][0] != '-') {
    onlyKind = argv[2];
    onlyOp = argv[3];
    onlyMb = atof(argv[4]);
  } else {
    for (int a = 1; a < argc; a++) {
      if (strcmp(argv[a], "--only") == 0 && a + 1 < argc) {
        onlyKind = argv[++a];
      } else if (strcmp(argv[a], "--direction") == 0 && a + 1 < argc) {
        onlyOp = argv[++a];
      } else if (strcmp(argv[a], "--mb") == 0 && a + 1 < argc) {
        onlyMb = atof(argv[++a]);
      } else if (strcmp(argv[a], "--repeat") == 0 && a + 1 < argc) {
        repeat = atoi(argv[++a]);
      } else if (strcmp(argv[a], "--best") == 0) {
        compareEncoders = true;
      } else {
        fprintf(stderr, "usage: codec_bench [--only KIND [--direction compress|expand] [--mb MB] [--repeat N]] [--best]\n");
        return 2;
      }
    }
  }
  if (strcmp(onlyOp, "compress") != 0 && strcmp(onlyOp, "expand") != 0) {
    fprintf(stderr, "direction: compress or expand\n");
    return 2;
  }
  bool known = !onlyKind;
  for (Kind& k : kinds) {
    if (onlyKind && strcmp(onlyKind, k.name) != 0) continue;
    known = true;
    if (onlyKind && onlyMb > 0) k.budget = (size_t)(onlyMb * 1e6);
    gather(&k);
  }
  if (!known) {
    fprintf(stderr, "kinds: text, executables, gzip, images, jar\n");
    return 2;
  }

  if (compareEncoders) return compareBest(kinds, sizeof kinds / sizeof kinds[0], 3);

  if (onlyKind) {
    for (Kind& k : kinds) {
      if (strcmp(onlyKind, k.name) != 0) continue;
      Packed p;
      Bytes scratch;
      double speed;
      if (strcmp(onlyOp, "expand") == 0) {
        compressOurs(k, &p);
        speed = throughput(k.total, repeat, [&] { expandOurs(k, p, &scratch); });
      } else {
        speed = throughput(k.total, repeat, [&] { compressOurs(k, &p); });
      }
      printf("%s %s: %zu bytes in %zu files, %zu coded, %.1f MB/s\n", k.name, onlyOp, k.total, k.files.size(),
             p.oursSize, speed);
    }
    return 0;
  }

  struct Row {
    const char* name;
    double mb;
    size_t files;
    double oc, zc, rc, ox, zx, rx;  // MB/s
    size_t oursSize, zlibSize;
  };
  std::vector<Row> rows;
  const int runs = 5;  // the machine is shared: best of several
  const int referenceRuns = 2;
  for (Kind& k : kinds) {
    if (k.files.empty()) continue;
    Packed p;
    Bytes scratch;
    Row row = {k.name, k.total / 1e6, k.files.size(), 0, 0, 0, 0, 0, 0, 0, 0};
    // The peers take turns, round after round, so that a busy spell of the
    // machine does not fall on one of them only; each keeps its best round.
    double best[6] = {1e9, 1e9, 1e9, 1e9, 1e9, 1e9};
    auto timed = [&](double* slot, auto f) {
      double t0 = now();
      f();
      *slot = std::min(*slot, now() - t0);
    };
    for (int round = 0; round < runs; round++) {
      timed(&best[0], [&] { compressOurs(k, &p); });
      timed(&best[1], [&] { compressZlib(k, &p); });
      if (round < referenceRuns) timed(&best[2], [&] { compressReference(k, &p); });
      if (round == 0) {
        for (size_t i = 0; i < k.files.size(); i++) {
          if (p.reference[i] != p.ours[i]) {
            fprintf(stderr, "%s: file %zu codes differently from the reference\n", k.name, i);
            return 1;
          }
        }
      }
      timed(&best[3], [&] { expandOurs(k, p, &scratch); });
      timed(&best[4], [&] { expandZlib(k, p, &scratch); });
      if (round < referenceRuns) timed(&best[5], [&] { expandReference(k, p, &scratch); });
    }
    double* speeds[6] = {&row.oc, &row.zc, &row.rc, &row.ox, &row.zx, &row.rx};
    for (int i = 0; i < 6; i++) *speeds[i] = k.total / 1e6 / best[i];
    row.oursSize = p.oursSize;
    row.zlibSize = p.zlibSize;
    rows.push_back(row);
  }
  // Totals: the same bytes over the summed seconds.
  Row total = {"total", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  double seconds[6] = {0, 0, 0, 0, 0, 0};
  for (const Row& r : rows) {
    total.mb += r.mb;
    total.files += r.files;
    const double speeds[6] = {r.oc, r.zc, r.rc, r.ox, r.zx, r.rx};
    for (int i = 0; i < 6; i++) seconds[i] += r.mb / speeds[i];
    total.oursSize += r.oursSize;
    total.zlibSize += r.zlibSize;
  }
  double* speeds[6] = {&total.oc, &total.zc, &total.rc, &total.ox, &total.zx, &total.rx};
  for (int i = 0; i < 6; i++) *speeds[i] = total.mb / seconds[i];
  rows.push_back(total);

  printf("MB/s of uncompressed data, CPU time, best of %d interleaved runs; c = compress, x = expand\n\n", runs);
  printf("%-12s %6s %6s | %7s %7s %6s | %7s %7s %6s | %9s %9s %6s\n", "kind", "MB", "files", "ours c",
         "zlib6 c", "ratio", "ours x", "inflate", "ratio", "ours size", "zlib size", "ratio");
  for (const Row& r : rows) {
    printf("%-12s %6.2f %6zu | %7.1f %7.1f %6.2f | %7.1f %7.1f %6.2f | %9zu %9zu %6.3f\n", r.name, r.mb,
           r.files, r.oc, r.zc, r.oc / r.zc, r.ox, r.zx, r.ox / r.zx, r.oursSize, r.zlibSize,
           (double)r.oursSize / r.zlibSize);
  }
  printf("\nAgainst the literal reference coder (identical bytes, best of %d runs)\n\n", referenceRuns);
  printf("%-12s %6s | %7s %7s %6s | %7s %7s %6s\n", "kind", "MB", "ours c", "ref c", "ratio", "ours x", "ref x",
         "ratio");
  for (const Row& r : rows) {
    printf("%-12s %6.2f | %7.1f %7.1f %6.2f | %7.1f %7.1f %6.2f\n", r.name, r.mb, r.oc, r.rc, r.oc / r.rc, r.ox,
           r.rx, r.ox / r.rx);
  }
  return 0;
}
