// Where X-Plane or one of our own threads calls in, nothing may escape: an exception that
// left a callback would end the simulator. Guarded runs the body, and on an exception
// logs one line naming the place (once per place) and gives the fallback.
#pragma once

#include <exception>
#include <utility>

namespace xpov {

// Logs "XPOV: <what> (in <where>); that step was skipped" through the log queue, once per
// place for the first 32 places and every time for places beyond (any thread). Every call
// counts.
void ReportFailure(const char* where, const char* what) noexcept;

// How many failures Guarded has caught so far (for tests).
unsigned FailureCount() noexcept;

template <class F>
auto Guarded(const char* where, decltype(std::declval<F&>()()) fallback, F&& body) noexcept
    -> decltype(body()) {
  try {
    return body();
  } catch (const std::exception& e) {
    ReportFailure(where, e.what());
  } catch (...) {
    ReportFailure(where, "unknown exception");
  }
  return fallback;
}

template <class F>
void Guarded(const char* where, F&& body) noexcept {
  try {
    body();
  } catch (const std::exception& e) {
    ReportFailure(where, e.what());
  } catch (...) {
    ReportFailure(where, "unknown exception");
  }
}

}  // namespace xpov
