// The one guard of the three programs: a program body runs inside it, and
// whatever escapes the body ends the run through that program's fatal-error
// handler, never through std::terminate: a FatalError with its own number,
// exhausted memory (std::bad_alloc) as error 7, and any other exception as
// error 51.
#ifndef KOBU_HOST_GUARDED_MAIN_H_
#define KOBU_HOST_GUARDED_MAIN_H_

#include <exception>
#include <new>
#include <string_view>

#include "host/fatal_error.h"

namespace kobu {

// Returns what `body()` returns, or else `handler(number, detail, path)`,
// which reports the failure and returns the exit status; `detail` says what
// failed (for the programs that show it), `path` the file or directory the
// failure concerns (empty when none).
template <typename Body, typename Handler>
int RunGuarded(Body&& body, Handler&& handler) {
  try {
    return body();
  } catch (const FatalError& error) {
    return handler(error.number(), std::string_view(error.what()), std::string_view(error.path()));
  } catch (const std::bad_alloc& error) {
    return handler(kErrorOutOfMemory, std::string_view(error.what()), std::string_view());
  } catch (const std::exception& error) {
    return handler(kErrorInternal, std::string_view(error.what()), std::string_view());
  } catch (...) {
    return handler(kErrorInternal, std::string_view("unknown exception"), std::string_view());
  }
}

}  // namespace kobu

#endif  // KOBU_HOST_GUARDED_MAIN_H_
