// Whether the running job has written anything to its destination: the job runner flushes the
// destination's volume only then. Every operation that may change the destination notes itself
// here before it is tried (a failed one may have changed something all the same): the copies,
// deletions and new directories of the synchronizer, the dates and attributes the comparison
// corrects, the leftover temporary files the destination scanner removes.
#pragma once

// Notes a write; safe from any thread.
void NoteDestinationWrite();

// Whether a write was noted since the last ForgetDestinationWrites.
bool DestinationWritten();

// Starts a job with nothing written.
void ForgetDestinationWrites();
