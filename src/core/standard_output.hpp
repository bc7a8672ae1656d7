#pragma once

#include "core/line_writer.hpp"

namespace velbrook::core {

// Standard output, where the request log and the statement log go. Both write through this one
// writer: their entries never interleave, even entries longer than a pipe takes in one write,
// and a slow terminal or pipe holds up a request only once a megabyte of entries waits. Never
// destroyed, so that threads still logging while the process exits find it; flushed at exit.
LineWriter& standardOutput();

// Returns once everything written so far has reached standard output.
void flushStandardOutput();

}  // namespace velbrook::core
