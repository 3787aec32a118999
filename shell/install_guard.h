// What keeps an installation whole, in portable pieces: the lock that lets one
// setup of a product run at a time, the hidden names under which files about to
// be replaced are kept until the install is over, and which failures mean a file
// is in use and is worth another try.
#pragma once
#include <stdint.h>

// Room for the lock's name (a mutex name; MAX_PATH).
const int32_t SETUP_LOCK_NAME_SIZE = 260;
// "VelmoraSetup:" + the product name, every backslash (which a mutex name cannot
// hold outside its namespace prefix) as a slash. 0 when it would not fit.
int composeSetupLockName(char* out, int32_t size, const char* productName);

// A replaced file waits under folder\~GLUEnn.OLD, nn the slot (00 to 99), in its
// own folder so that putting it back is a rename that cannot fail for room.
const int32_t SET_ASIDE_SLOTS = 100;
// 0 when the slot is out of range or the path would not fit size.
int composeSetAsidePath(char* out, int32_t size, const char* folder, int32_t slot);
// True for a name of the form ~GLUEnn.OLD in any case: one of ours, left by an
// install that never ended.
int isSetAsideName(const char* name);

// The system's list of renames and deletions for the next restart
// (PendingFileRenameOperations, REG_MULTI_SZ): pairs of strings, a path in the
// form "\??\C:\..." and its new name, empty for a deletion. Removes in place the
// deletions of folder and of everything under it, which an uninstall scheduled
// and a new install must not suffer; every other pair and the bytes after the
// last pair stay as they were. Returns the new length in bytes and sets *removed
// to the number of deletions taken out.
int32_t dropPendingDeletionsUnder(char* value, int32_t length, const char* folder,
                                  int32_t* removed);

// A file in use is tried again every BUSY_RETRY_STEP_MS for up to BUSY_RETRY_MS:
// a program asked to quit may take that long to let go of its files.
const uint32_t BUSY_RETRY_MS = 5000;
const uint32_t BUSY_RETRY_STEP_MS = 250;
// True for the system error codes of a file held by another process: sharing and
// lock violations, and access denied (a running program's file on Windows).
int isBusyError(uint32_t errorCode);
