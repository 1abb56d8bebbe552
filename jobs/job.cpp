/*
 * Defines the program's one list of jobs as a global object.
 */
#include "jobs/job.h"

// Starts as an empty vector until the jobs are loaded into it.
JobList TheJobList;
