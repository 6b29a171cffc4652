// KOBU_E, the request processor: answers the recipe requests in new netmail.
#include <string>
#include <vector>

#include "host/clock.h"
#include "host/console.h"
#include "host/file_system.h"
#include "host/memory_gauge.h"
#include "host/random_source.h"
#include "processor/run.h"

// Builds the real console, clock, random source, memory gauge and file system, which live until
// the run returns, and passes its result on as the exit status. The arguments leave out the
// program name.
int main(int argc, char** argv) {
  kobu::TerminalConsole console;
  kobu::SystemClock clock;
  kobu::SeededRandom random;
  kobu::SystemMemoryGauge memory;
  kobu::PosixFileSystem files;
  kobu::Host host{console, clock, random, memory, files};
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return kobu::RunRequestProcessor(arguments, host);
}
