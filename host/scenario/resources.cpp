// Scenario steps about what the process holds: its threads and open file descriptors, so
// that a soak can show that units coming and going leave nothing behind.
#include <string>

#include "os.h"
#include "xpsim/scenario.h"
#include "xpsim/sim.h"
#include "xpsim/vbus.h"

namespace xpsim {
namespace {

using detail::CountThreads;
int CountFds() { return detail::CountDescriptors(); }

struct Baseline {
  std::string file;  // a baseline holds for the rest of its scenario file only
  int threads = -1;
  int fds = -1;
  int highestThreads = 0;
  int highestFds = 0;
};
Baseline gBaseline;

bool Fail(StepContext& ctx, std::string why) {
  ctx.error = std::move(why);
  return false;
}

// Waits for the count to fall to the limit: a thread that was joined may still be listed
// for a moment, and a unit's threads end after the notice of its removal was handled.
bool AtMost(StepContext& ctx, const char* what, int (*count)(), int limit, const std::string& against) {
  int seen = count();
  if (seen > limit) WaitFor([&] { return (seen = count()) <= limit; });
  int& highest = count == CountThreads ? gBaseline.highestThreads : gBaseline.highestFds;
  if (seen > highest) highest = seen;
  if (seen <= limit) {
    *ctx.out << "      " << what << " " << seen << " (at most " << limit << against << ")\n";
    return true;
  }
  return Fail(ctx, "expected at most " + std::to_string(limit) + " " + what + against + ", saw " +
                       std::to_string(seen));
}

bool ParseLimit(StepContext& ctx, long& limit) {
  if (ctx.args.size() != 2 || ctx.args[0] != "<=") return Fail(ctx, "usage: expect threads|fds <= <n>");
  if (!ParseInt(ctx, ctx.args[1], limit)) return false;
  return limit >= 0 || Fail(ctx, "the limit must not be negative");
}

void Register() {
  RegisterStep("expect threads", "expect threads <= <n>   (the threads of this process, the plugin's included)",
               [](StepContext& ctx) {
                 long limit = 0;
                 return ParseLimit(ctx, limit) && AtMost(ctx, "threads", CountThreads, int(limit), "");
               });
  RegisterStep("expect fds", "expect fds <= <n>   (the open file descriptors of this process)", [](StepContext& ctx) {
    long limit = 0;
    return ParseLimit(ctx, limit) && AtMost(ctx, "file descriptors", CountFds, int(limit), "");
  });
  RegisterStep("baseline", "baseline   counts the threads and file descriptors now, for expect flat", [](StepContext& ctx) {
    if (!ctx.args.empty()) return Fail(ctx, "usage: baseline");
    // Reset starts every scenario file: a baseline never outlives its own.
    static const bool hooked = (AddResetHook([] { gBaseline = {}; }), true);
    (void)hooked;
    gBaseline = {ctx.file, CountThreads(), CountFds(), 0, 0};
    gBaseline.highestThreads = gBaseline.threads;
    gBaseline.highestFds = gBaseline.fds;
    *ctx.out << "      baseline: " << gBaseline.threads << " threads, " << gBaseline.fds << " file descriptors\n";
    return true;
  });
  RegisterStep("expect flat",
               "expect flat   no more threads and file descriptors than at the last baseline (when\n"
               "  narrating, also the highest counts any expect threads|fds|flat saw since)",
               [](StepContext& ctx) {
                 if (!ctx.args.empty()) return Fail(ctx, "usage: expect flat");
                 if (gBaseline.file != ctx.file) return Fail(ctx, "no baseline step came before in this file");
                 const bool held = AtMost(ctx, "threads", CountThreads, gBaseline.threads, " as at the baseline") &&
                                   AtMost(ctx, "file descriptors", CountFds, gBaseline.fds, " as at the baseline");
                 *ctx.out << "      highest since the baseline: " << gBaseline.highestThreads << " threads, "
                          << gBaseline.highestFds << " file descriptors\n";
                 return held;
               });
}

const bool registered = (Register(), true);

}  // namespace
}  // namespace xpsim
