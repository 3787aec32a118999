// Files of the installation that a running program still holds when the
// uninstaller deletes them: tried again for a few seconds, and what stays is
// deleted at the next restart, with the folders that hold it. Uninstaller thread.
#pragma once

// Deletes a file; one that is in use is noted for settleBusyFiles. The
// uninstaller's own file is left to the self-removal batch and is never noted.
void deleteOrNoteBusy(const char* path);
// Tries the noted files again until they are gone or the time is up, removes the
// emptied folders of installDir, and schedules what remains (files, then the
// Samples folder, then installDir) for deletion when the system restarts.
void settleBusyFiles(const char* installDir);
