// An install over an earlier version of the product: the earlier record is read
// back from the uninstaller that version left in the install folder before it is
// overwritten, and once the new files are in, the earlier version's files, emptied
// folders and shortcuts that this version does not install are removed. Worker thread.
#pragma once

// Reads the record of install directory\name 0 of fileNames, if it is one of ours.
void noteEarlierVersion(void);
// Removes what the noted earlier version installed and this one does not; nothing
// when no earlier version was noted.
void removeDroppedParts(void);
