#pragma once

namespace velbrook::core {

// Holds SIGTERM and SIGINT back from this thread and every thread started after it, so that
// they end the process only through waitForStopSignal. Call before any thread starts.
void blockStopSignals();

// Waits until SIGTERM or SIGINT arrives; its number.
int waitForStopSignal();

}  // namespace velbrook::core
