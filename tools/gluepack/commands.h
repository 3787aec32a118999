// The gluepack subcommands. Each returns the process exit code and reports on
// stderr; results (listings, records, summaries) go to stdout.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace gluepack {

const int EXIT_OK = 0;
const int EXIT_DAMAGED = 1;  // a damaged or unreadable input, or a file that cannot be written
const int EXIT_USAGE = 2;    // bad arguments or an invalid manifest

struct BuildRequest {
  std::string manifestPath;
  std::string outputPath;
  bool quiet = false;  // no summary table
  int jobs = 0;        // entries compressed at once; 0: one per processor
  bool best = false;   // the smaller, slower encoder (the manifest can ask for it too)
  int minSaving = -1;  // percent a file's compression must save, else it is stored; -1: unset
};
int buildCommand(const BuildRequest& request);

int listCommand(const std::string& setupPath, bool json);
int configCommand(const std::string& setupPath, bool json);
// anyImage: accept a "MAIN" that is not the program image this gluepack carries.
// jobs: entries expanded at once; 0: one per processor.
int verifyCommand(const std::string& setupPath, bool anyImage, int jobs);
int extractCommand(const std::string& setupPath, const std::string& directory,
                   const std::vector<std::string>& names);

// The checks of verify on an archive file: "" when sound, else a message that
// starts with the first damaged entry's name. expectedImage, when given, is the
// program image that "MAIN" must hold outside its configuration record (and, in a
// signed setup or when uninstaller is given, outside the three header fields a
// signer rewrites). Up to jobs
// worker processes expand the compressed entries side by side where the system
// has them; the answer is the same whatever the number. uninstaller, when given,
// lets an installed product's uninstaller pass ("MAIN" and the eight images and
// nothing else: no "File" entries, so no progress range to check) and says
// whether that is what was found; without it such a file is damage. signatureSize,
// when given, receives the size of a signer's certificate table after the archive
// (0: not signed).
std::string verifySetup(const std::string& setupPath, const std::vector<uint8_t>* expectedImage,
                        int* entryCount, int jobs, bool* uninstaller = nullptr,
                        uint32_t* signatureSize = nullptr);

}  // namespace gluepack
