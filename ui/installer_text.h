// Texts and paths that installer mode composes from the configuration record,
// free of Win32 so that native tests reach them. Record fields are outside data:
// they are read only up to their field's size, their formats are applied by
// substitution, display texts are cut at their buffers and paths are never used cut.
#pragma once
#include <stdint.h>

#include "startup/bounded_text.h"
#include "startup/install_layout.h"
#include "startup/installer_config.h"

const int32_t WELCOME_TEXT_SIZE = 512;
const int32_t FINISH_TEXT_SIZE = 512;
const int32_t SAMPLES_SENTENCE_SIZE = 192;
const int32_t INSTALLING_LINE_SIZE = 128;
const int32_t RUN_LABEL_SIZE = 64;
const int32_t FAILURE_TEXT_SIZE = 512;

// The welcome dialog's text.
void composeWelcomeText(char* out, int32_t size, const InstallerConfig* config);
// The finish dialog's text, with the samples sentence when samplesLabel is set.
void composeFinishText(char* out, int32_t size, const InstallerConfig* config,
                       const char* installDir);
// The first line of the progress dialog: installingFormat with the product name.
void composeInstallingLine(char* out, int32_t size, const InstallerConfig* config);
// "Run <product>", the finish dialog's check box.
void composeRunLabel(char* out, int32_t size, const InstallerConfig* config);
// The message of a file that could not be installed.
void composeFailureText(char* out, int32_t size, const char* targetPath);

// Where file index goes, for messages only: cut at the buffer when it does not fit.
void composeShownTarget(char* out, int32_t size, const char* installDir,
                        const InstallerConfig* config, int32_t index);
// The command line that starts the installed program (file 1): its path in quotes.
int composeRunCommand(char* out, int32_t size, const char* installDir,
                      const InstallerConfig* config);
