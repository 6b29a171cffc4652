// The signals that ask a run to stop: SIGINT (a sysop's Ctrl-C), SIGTERM (a
// service manager's stop) and SIGHUP (a closed terminal). Once `Watch` has
// been called they no longer end the process at once: the run asks
// `Received` between requests and ends there, with what it answered saved.
#ifndef KOBU_HOST_STOP_SIGNALS_H_
#define KOBU_HOST_STOP_SIGNALS_H_

namespace kobu {

class StopSignals {
 public:
  virtual ~StopSignals() = default;
  // From now on the signals are noted, not obeyed at once.
  virtual void Watch() = 0;
  // The number of the first signal noted since Watch, 0 when none.
  virtual int Received() const = 0;
};

// The process's own signals (sigaction); one per process.
class ProcessStopSignals : public StopSignals {
 public:
  void Watch() override;
  int Received() const override;
};

}  // namespace kobu

#endif  // KOBU_HOST_STOP_SIGNALS_H_
