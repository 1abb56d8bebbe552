// What the running job has written to its destination, and on which volumes: the job runner
// flushes each of them once, and none when nothing was written. Every operation that may change
// the destination notes itself here, with the open directory it works in, before it is tried (a
// failed one may have changed something all the same): the copies, deletions and new directories
// of the synchronizer, the dates and attributes the comparison corrects, the leftover temporary
// files the destination scanner removes. A disk mounted inside the destination is a volume of its
// own and is flushed as well.
#pragma once

#include <vector>

#include "platform/file_system.h"

// Notes a write in `directory` (not open: nothing can be written there). The first write on a
// volume keeps a handle on that volume for the flush. Safe from any thread.
void NoteDestinationWrite(platform::Directory& directory);

// Whether a write was noted since the last ForgetDestinationWrites.
bool DestinationWritten();

// Flushes each volume written to, once, and lets go of them; the failures, each naming the
// directory through which its volume was reached (also a volume that could not be held for the
// flush).
std::vector<platform::Failure> FlushDestinationWrites();

// Starts a job with nothing written.
void ForgetDestinationWrites();
