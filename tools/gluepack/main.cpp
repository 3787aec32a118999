// gluepack: builds single-file setup programs and looks inside them.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>

#include "glue_version.h"
#include "tools/gluepack/commands.h"
#include "tools/gluepack/store_rule.h"

using namespace gluepack;

// A listing, a help text or the version cut short by a full disk or a closed
// output is no success.
static int withOutputChecked(int result) {
  // Flushing cout pushes its buffered text into stdout. Flushing stdout then turns a full disk or
  // a closed pipe into an fflush failure or a set error flag.
  std::cout.flush();
  if (!std::cout || fflush(stdout) != 0 || ferror(stdout)) {
    std::cerr << "gluepack: cannot write to standard output\n";
    // Only a success is downgraded; a command that already failed keeps its own exit code.
    if (result == EXIT_OK) result = EXIT_DAMAGED;
  }
  return result;
}

int main(int argc, char** argv) {
  // GLUE_VERSION is pasted into both the description and the --version text as a string literal.
  CLI::App app{"gluepack " GLUE_VERSION
               ": packs a product into a single-file setup program for Windows"};
  app.set_version_flag("--version", "gluepack " GLUE_VERSION);
  // Exactly one subcommand must be given, so at most one of the branches below runs.
  app.require_subcommand(1);

  BuildRequest build;
  CLI::App* buildCommandLine = app.add_subcommand(
      "build", "Read a TOML manifest, check it, and write the setup program");
  buildCommandLine->add_option("manifest", build.manifestPath, "The product manifest (TOML)")
      ->required();
  buildCommandLine->add_option("-o,--output", build.outputPath, "The setup program to write")
      ->required();
  buildCommandLine->add_flag("-q,--quiet", build.quiet, "No summary table");
  buildCommandLine
      ->add_option("-j,--jobs", build.jobs,
                   "Entries to compress at once (default: one per processor); the output "
                   "is the same whatever the number")
      ->check(CLI::Range(1, 1024));
  buildCommandLine->add_flag(
      "--best", build.best,
      "Compress with the second encoder: smaller entries in the same format, a few times "
      "slower to build; an entry keeps the default encoder's stream where that is no larger");
  buildCommandLine
      ->add_option("--min-saving", build.minSaving,
                   "Store a file as it is when compressing saves less than this percent of "
                   "its size (default: the manifest's [build] min_saving, else " +
                       std::to_string(DEFAULT_MIN_SAVING) +
                       "; 0 stores only what compression does not shrink)")
      ->type_name("PERCENT")
      ->check(CLI::Range(0, 100));

  std::string setupPath;
  // json and setupPath are shared by several subcommands, which is possible because only one of
  // them ever runs.
  bool json = false;
  CLI::App* list = app.add_subcommand("list", "List the archive directory in the order of appending");
  list->add_flag("--json", json, "An array of objects with the directory record's field names");
  list->add_option("setup", setupPath, "A setup program")->required();

  CLI::App* config = app.add_subcommand("config", "Show the deciphered configuration record of \"MAIN\"");
  config->add_flag("--json", json, "One object with every field by name");
  config->add_option("setup", setupPath, "A setup program")->required();

  bool anyImage = false;
  CLI::App* verify = app.add_subcommand(
      "verify", "Check the directory, the configuration record and every compressed block");
  verify->add_flag("--any-image", anyImage,
                   "Accept a \"MAIN\" other than the program image this gluepack carries");
  // verifyJobs stays 0 when -j is not given; the option itself accepts only 1 to 1024.
  int verifyJobs = 0;
  verify
      ->add_option("-j,--jobs", verifyJobs,
                   "Entries to expand at once (default: one per processor)")
      ->check(CLI::Range(1, 1024));
  verify->add_option("setup", setupPath, "A setup program")->required();

  std::string directory;
  std::vector<std::string> names;
  CLI::App* extract = app.add_subcommand("extract", "Write entries as files named after them");
  extract->add_option("setup", setupPath, "A setup program")->required();
  extract->add_option("-o,--output", directory, "The folder to write into")->required();
  extract->add_option("names", names, "Entries to write (all when none is named)");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // --help and --version arrive as a ParseError with exit code 0; their printed text goes
    // through the same output check as a command's.
    if (error.get_exit_code() == 0) return withOutputChecked(app.exit(error));
    // Usage errors are printed to stderr, and gluepack's own EXIT_USAGE is returned instead of
    // CLI11's code.
    app.exit(error, std::cerr, std::cerr);
    return EXIT_USAGE;
  }

  // Stays EXIT_USAGE only if no subcommand matched, which require_subcommand(1) rules out.
  int result = EXIT_USAGE;
  try {
    // A subcommand object converts to true when it appeared on the command line.
    if (*buildCommandLine) result = buildCommand(build);
    if (*list) result = listCommand(setupPath, json);
    if (*config) result = configCommand(setupPath, json);
    if (*verify) result = verifyCommand(setupPath, anyImage, verifyJobs);
    if (*extract) result = extractCommand(setupPath, directory, names);
  } catch (const std::bad_alloc&) {
    std::cerr << "gluepack: out of memory\n";
    return EXIT_DAMAGED;
  }
  return withOutputChecked(result);
}
