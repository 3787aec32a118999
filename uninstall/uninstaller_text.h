// The uninstaller's two dialog texts, stored in code page 936 and shown as they
// are, so that they read right on a system that runs in it.
#pragma once
#include <stdint.h>

// Room for a dialog's composed text.
const int32_t DIALOG_TEXT_SIZE = 512;

// The confirmation text with the product's name.
int formatConfirmText(char* buffer, int32_t size, const char* productName);
// The completion text with the product's name and version.
int formatCompletionText(char* buffer, int32_t size, const char* productName,
                         const char* version);
