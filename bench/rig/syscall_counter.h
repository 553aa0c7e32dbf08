// Counts the system calls of one thread: a seccomp filter on that thread hands each call
// to a supervisor thread, which counts it and lets it run as it was (user notification,
// then "continue"). A counted call costs a round trip through the supervisor, so counted
// frames are never the timed ones. Linux only; where seccomp is not to be had (valgrind,
// an older kernel) Run says so and counts nothing.
#pragma once

#include <linux/filter.h>
#include <linux/futex.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace xpov::bench {

struct SyscallCounts {
  long all = 0;
  long futexWakes = 0;  // FUTEX_WAKE and its sisters: what waking another thread costs
  long futexWaits = 0;
  long writes = 0;      // write, writev, sendmsg, ioctl: a device or pipe poked directly
};

class SyscallCounter {
 public:
  // Runs body(window) on a thread of its own, its system calls counted while window.open
  // is true. False when no filter could be set up (body did not run).
  template <class Body>
  static bool Run(Body&& body, SyscallCounts& counts) {
    SyscallCounter c;
    std::atomic<int> fd{-1};
    std::atomic<bool> supervised{false};
    std::thread counted([&] {
      prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
      sock_filter notify[] = {BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF)};
      sock_fprog program{1, notify};
      const int listener = static_cast<int>(syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER,
                                                    SECCOMP_FILTER_FLAG_NEW_LISTENER, &program));
      fd.store(listener < 0 ? -2 : listener);
      if (listener < 0) return;
      // No system call until the supervisor runs: it would wait for an answer forever.
      while (!supervised.load()) {
      }
      body(c);
    });
    while (fd.load() == -1) {
    }
    std::thread supervisor;
    const int listener = fd.load();
    if (listener >= 0) {
      supervisor = std::thread([&] { c.Supervise(listener, supervised); });
    }
    counted.join();
    if (listener < 0) return false;
    c.done_.store(true);
    supervisor.join();
    close(listener);
    counts = c.counts_;
    return true;
  }

  std::atomic<bool> open{false};

 private:
  void Supervise(int fd, std::atomic<bool>& started) {
    started.store(true);
    seccomp_notif req;
    seccomp_notif_resp resp;
    while (!done_.load()) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      if ((p.revents & POLLIN) == 0) {
        if (p.revents & (POLLHUP | POLLERR)) return;
        continue;
      }
      memset(&req, 0, sizeof req);
      if (ioctl(fd, SECCOMP_IOCTL_NOTIF_RECV, &req) < 0) continue;
      if (open.load()) Note(req.data);
      memset(&resp, 0, sizeof resp);
      resp.id = req.id;
      resp.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
      ioctl(fd, SECCOMP_IOCTL_NOTIF_SEND, &resp);
    }
  }
  void Note(const seccomp_data& d) {
    ++counts_.all;
    if (d.nr == SYS_futex) {
      const int op = static_cast<int>(d.args[1]) & FUTEX_CMD_MASK;
      if (op == FUTEX_WAKE || op == FUTEX_WAKE_OP || op == FUTEX_WAKE_BITSET || op == FUTEX_REQUEUE ||
          op == FUTEX_CMP_REQUEUE)
        ++counts_.futexWakes;
      else
        ++counts_.futexWaits;
    } else if (d.nr == SYS_write || d.nr == SYS_writev || d.nr == SYS_sendmsg ||
               d.nr == SYS_ioctl) {
      ++counts_.writes;
    }
  }

  SyscallCounts counts_;
  std::atomic<bool> done_{false};
};

}  // namespace xpov::bench
