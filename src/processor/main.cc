// KOBU_E, the request processor: answers the recipe requests in new netmail.
#include <signal.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/clock.h"
#include "host/console.h"
#include "host/file_system.h"
#include "host/memory_gauge.h"
#include "host/random_source.h"
#include "host/stop_signals.h"
#include "processor/run.h"

int main(int argc, char** argv) {
  // A console on a closed pipe (| head) must not end the run: its writes fail
  // and the console drops its text.
  ::signal(SIGPIPE, SIG_IGN);
  kobu::TerminalConsole console;
  kobu::SystemClock clock;
  kobu::SeededRandom random;
  kobu::SystemMemoryGauge memory;
  kobu::PosixFileSystem files;
  kobu::ProcessStopSignals stop;
  kobu::Host host{console, clock, random, memory, files, &stop};
  // Set where the tosser may run while the robot does: its lock is honoured.
  if (const char* tosser = std::getenv("KOBU_E_TOSSER_CONFIG"); tosser != nullptr && *tosser) {
    host.tosser_config = tosser;
  }
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return kobu::RunRequestProcessor(arguments, host);
}
