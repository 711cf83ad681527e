// Memory that runs out ends the run as a failure of the system does: one
// line on standard error, exit status 13, and nothing more erased. A
// reserve taken at start-up is given back first, so that the way out (the
// report written so far sent on, the terminal restored) has the memory it
// needs; should even that run out, the line is written from a buffer made
// ready beforehand and the process ends at once. Only the thread that
// called EndRunWhenMemoryExhausted ends the run: on any other (a tree
// reader's worker) an allocation that fails throws std::bad_alloc, for the
// worker to catch and leave its work to that thread.
#ifndef KOVA_PLATFORM_HOST_RUN_MEMORY_EXHAUSTED_H
#define KOVA_PLATFORM_HOST_RUN_MEMORY_EXHAUSTED_H

namespace kova::host {

// Takes the reserve and answers every allocation that fails from then on
// with the end above. Call once, after the program's name is known
// (program_name.h). Until SetMemoryExhaustedEnd names another, the end is
// EndWithHostFailure (host_failure.h).
void EndRunWhenMemoryExhausted();
// The end that writes out the run so far (the report's open line, the
// terminal); it must not return.
void SetMemoryExhaustedEnd(void (*end)());

}  // namespace kova::host

#endif
