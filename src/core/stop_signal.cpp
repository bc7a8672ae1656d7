/*
 * Both functions work on one set of signals: sigwait needs them blocked beforehand, so
 * blockStopSignals comes first, and threads started later inherit its mask.
 */
#include "core/stop_signal.hpp"

#include <pthread.h>
#include <signal.h>

namespace velbrook::core {

namespace {

sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

}  // namespace

void blockStopSignals() {
  sigset_t set = stopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int waitForStopSignal() {
  sigset_t set = stopSignals();
  int number = 0;
  while (sigwait(&set, &number) != 0) {
  }
  return number;
}

}  // namespace velbrook::core
