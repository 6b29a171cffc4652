#include "host/stop_signals.h"

#include <signal.h>

#include <initializer_list>

namespace kobu {

namespace {

volatile sig_atomic_t received_signal = 0;

extern "C" void NoteStopSignal(int signal_number) {
  if (received_signal == 0) received_signal = signal_number;
}

}  // namespace

void ProcessStopSignals::Watch() {
  struct sigaction action = {};
  action.sa_handler = NoteStopSignal;
  sigemptyset(&action.sa_mask);
  // Interrupted calls go on: the run looks for the signal between requests.
  action.sa_flags = SA_RESTART;
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal_number, &action, nullptr);
}

int ProcessStopSignals::Received() const { return received_signal; }

}  // namespace kobu
