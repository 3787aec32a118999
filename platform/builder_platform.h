// What the setup builder needs of the system beyond the file layer: unnamed
// temporary files, and worker processes that compress entries side by side. Apart
// from file_io so that nothing of it reaches the setup program.
//
// Worker processes exist where the system can fork (the native build); elsewhere
// workersAvailable is 0 and the builder does the work itself, one entry at a time.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "platform/file_io.h"

// An empty file for reading and writing in directory that no other program finds
// by name and that vanishes when it is closed or the process ends.
FileHandle fileCreateTemporary(const char* directory);

// Processors this process may run on; at least 1.
int processorCount(void);
// 1 when startWorker can start worker processes.
int workersAvailable(void);
// Zeroed memory that this process and the workers it starts afterwards share;
// null when there is none. Never freed: it lasts as long as the process.
void* sharedMemory(size_t bytes);
// Runs work(context) in a new worker process, which ends with work's result
// (0..255). Returns the worker's id, or 0 when none could be started. The worker
// gets a copy of the process's memory and its open files; it ends with the builder.
intptr_t startWorker(int (*work)(void* context), void* context);
// Waits until one of the workers ends: its id, and in *result its work's result,
// or -1 when it ended otherwise (killed). 0 when no worker is left.
intptr_t waitForWorker(int* result);
// Ends a worker before its work is done (it still has to be waited for).
void stopWorker(intptr_t id);
