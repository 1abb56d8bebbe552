// The scanner: reads the two trees of a job at the same time, one thread per tree.
#pragma once

#include "engine/file_tree.h"
#include "engine/job_run.h"

// Which tree a scan reads: the source leaves out fifos, sockets and devices (they are not
// mirrored); the destination takes them in as Other and removes leftover temporary files. Neither
// takes a temporary file into its tree.
enum class ScanSide { Source, Destination };

enum class ScanOutcome {
  Read,         // both trees are read (or cut short by a stop)
  NotStarted,   // a scan thread could not be started: the trees must not be compared
  Overlapping,  // a scanner met the other base, or a directory above it: nothing may be changed
};

// Empties both trees of `run` and reads the job's source and destination through their open bases
// at the same time, on two threads, then waits for both (the job's own files, which neither tree
// takes in, are taken by the caller before). A scan thread that could not be started
// leaves a "READ DIR ERROR" entry for its base directory. Every directory a scanner lists (and
// every one it enters) is checked against the other base's chain; meeting it ends both scans. The
// destination's leftover temporary files are removed only after both scans ended without such a
// meeting. A directory that cannot be listed, or whose listing breaks off, gets one "READ DIR
// ERROR" entry and is marked ListingFailed; every directory is opened relative to its parent and
// never through a link. A scan stops after the entry at hand once a stop is requested. What the
// job's exclusion rules name is not taken into either tree, and a directory they name is not
// entered; with the job's SkipMarked the source scan lists each directory to its end before it
// descends, and one that holds a marker (".nobackup", or "CACHEDIR.TAG" with its signature) stays
// in the source tree with the action None and nothing in it. Each scan counts what it left out.
ScanOutcome ScanTrees(JobRun& run);
