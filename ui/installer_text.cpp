/*
 * Builds the installer's texts from the config record: the dialog texts, the failure message, a
 * path for display and the command that starts the installed program. Display texts are cut to fit
 * their buffer. The run command is either whole or empty.
 */
#include "ui/installer_text.h"

#include <stdio.h>
#include <string.h>

#include "startup/bounded_text.h"
#include "startup/file_names.h"

struct RecordTexts {
  char product[33];
  char version[9];
  char samples[41];
};

// Copies the product name, version and samples label through copyField into the buffers the
// formats below read.
static void readTexts(RecordTexts* t, const InstallerConfig* config) {
  copyField(t->product, config->productName);
  copyField(t->version, config->version);
  copyField(t->samples, config->samplesLabel);
}

// snprintf cuts at the buffer, which is what display texts want.
void composeWelcomeText(char* out, int32_t size, const InstallerConfig* config) {
  RecordTexts t;
  readTexts(&t, config);
  snprintf(out, (size_t)size,
           "Welcome to the %s setup program.\n\nThis setup will install %s V%s on your "
           "computer.\n\nWhen you are ready to start installing the program, click Finish.",
           t.product, t.product, t.version);
}

void composeFinishText(char* out, int32_t size, const InstallerConfig* config,
                       const char* installDir) {
  RecordTexts t;
  readTexts(&t, config);
  char sentence[SAMPLES_SENTENCE_SIZE] = "";
  // The samples sentence appears only with a samples label. With label "demos" and folder C:\Prog
  // it reads "Some demos can be found in C:\Prog\Samples". Without a label, the final %s adds
  // nothing.
  if (t.samples[0])
    snprintf(sentence, sizeof sentence, "Some %s can be found in %s\\Samples\n\n", t.samples,
             installDir);
  snprintf(out, (size_t)size,
           "Setup is complete and %s V%s is now installed on your computer!\n\n%s is "
           "accessible through the Start Menu, under Velmora.\n\n%sClick Finish.",
           t.product, t.version, t.product, sentence);
}

void composeInstallingLine(char* out, int32_t size, const InstallerConfig* config) {
  RecordTexts t;
  readTexts(&t, config);
  char format[sizeof config->installingFormat + 1];
  copyField(format, config->installingFormat);
  formatWithName(out, size, format, t.product);
}

void composeRunLabel(char* out, int32_t size, const InstallerConfig* config) {
  RecordTexts t;
  readTexts(&t, config);
  snprintf(out, (size_t)size, "Run %s", t.product);
}

void composeFailureText(char* out, int32_t size, const char* targetPath) {
  snprintf(out, (size_t)size,
           "Setup could not install %s.  The setup program may be damaged, or the disk may "
           "be full or write-protected.  The files installed so far will be removed.",
           targetPath);
}

// snprintf returns the length it would have written, so a result of size or more means the text
// was cut.
static int fits(int written, int32_t size) { return written >= 0 && written < size; }

void composeShownTarget(char* out, int32_t size, const char* installDir,
                        const InstallerConfig* config, int32_t index) {
  const char* name = configFileName(config, index);
  // Used only for messages. A null name shows as the bare folder, and cut output is accepted.
  snprintf(out, (size_t)size, "%s%s\\%s", installDir,
           index >= FIRST_SAMPLES_INDEX ? SAMPLES_FOLDER : "", name ? name : "");
}

int composeRunCommand(char* out, int32_t size, const char* installDir,
                      const InstallerConfig* config) {
  char path[TARGET_PATH_SIZE];
  if (size > 0) out[0] = 0;
  if (!composeTargetPath(path, sizeof path, installDir, config, 1)) return 0;
  // A 10-character path becomes 12 characters with its quotes. It needs size 13 for the
  // terminator, so with size 12 out is cleared and 0 is returned.
  int written = snprintf(out, (size_t)size, "\"%s\"", path);
  if (fits(written, size)) return 1;
  if (size > 0) out[0] = 0;
  return 0;
}
