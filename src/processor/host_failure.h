// A failure of what a run writes or waits for, never of one request: a reply,
// the journal, the activity log, the work files or the marks that cannot be
// written or synced (a full disk, a refused write), a lock not given in
// time, no message number left. It holds the area: the run ends, no message
// is set aside, and the next run sends nothing twice. Every other failure
// while a request is answered (a database file missing, unreadable or
// damaged) is that request's own, and sets its message aside.
#ifndef KOBU_PROCESSOR_HOST_FAILURE_H_
#define KOBU_PROCESSOR_HOST_FAILURE_H_

#include "host/fatal_error.h"

namespace kobu {

class HostFailure : public FatalError {
 public:
  using FatalError::FatalError;
};

// Runs `operation`; a FatalError it throws goes on as a HostFailure.
template <typename Operation>
decltype(auto) AsHostFailure(Operation&& operation) {
  try {
    return operation();
  } catch (const HostFailure&) {
    throw;
  } catch (const FatalError& error) {
    throw HostFailure(error.number(), error.what());
  }
}

}  // namespace kobu

#endif  // KOBU_PROCESSOR_HOST_FAILURE_H_
