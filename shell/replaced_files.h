// Files an install replaces are moved aside first, in their own folder under a
// hidden name of ours (install_guard.h), so that a failed install puts every one
// back as it was and a finished one deletes them. Also the waiting out of files
// that a quitting program still holds, and deletions an uninstall left for the
// next restart. Worker thread (installer) or the uninstaller's only thread; one
// install at a time per process.
#pragma once
#include <stdint.h>

// Moves an existing target aside into slot (its file index) of folder, trying again
// while the file is in use. 1 when the target is out of the way, or was never
// there; 0 when it is there and stays where it was (nothing moved).
int setAsideTarget(const char* target, const char* folder, int32_t slot);
// Rollback: each target set aside comes back under its name, with its attributes,
// in place of whatever now lies there.
void restoreSetAsideFiles(void);
// The install is complete: the set-aside files go. One still held by a running
// program is deleted at the next restart (when the system lets us).
void discardSetAsideFiles(void);
// Set-aside files that an install which never ended left behind in installDir and
// its Samples folder are deleted.
void cleanSetAsideLeftovers(const char* installDir);

// Deletions of installDir and its files that an uninstall scheduled for the next
// restart are taken back: the files about to be installed there must survive it.
// Needs the right to change the system's list; nothing happens without it.
void cancelPendingDeletions(const char* installDir);
