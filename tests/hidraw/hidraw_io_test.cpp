// The reader on file descriptors that behave like hidraw nodes (a SOCK_SEQPACKET pair gives
// whole-report reads and a hang-up), and the backend on a fake sysfs tree.
#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "device/hid/hidraw.h"

namespace xpov::hid {
namespace {

namespace fs = std::filesystem;

// Exercises the hidraw reader at two levels: PollRead on bare descriptors, and a whole backend
// over a directory tree made for the test. Pair supplies the first level with a reading end, a far
// end that plays the device, and an eventfd for the wake-up. FakeSys supplies the second: add()
// writes the uevent files and nodes, and options_ points the backend at them, so the tree must
// stand before enumerate() or open() is called. Blocked reads run on a second thread, which has to
// be woken before it is joined.
struct Pair {
  int ours = -1, theirs = -1, wake = -1;
  Pair() {
    int sv[2];
    // EXPECT_ rather than ASSERT_, because gtest's fatal assertions cannot be used in a
    // constructor.
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv), 0);
    ours = sv[0];
    theirs = sv[1];
    // The counter starts at 0, so the descriptor is not readable until signal() adds to it.
    wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  }
  // Negative members are skipped, which is how an end already closed by hangUp() avoids a second
  // close.
  ~Pair() {
    for (int fd : {ours, theirs, wake})
      if (fd >= 0) ::close(fd);
  }
  // One write on a SOCK_SEQPACKET socket is one record, so each call queues exactly one report.
  // The assertion inside ends this helper on failure, not the calling test.
  void send(std::initializer_list<uint8_t> bytes) {
    std::vector<uint8_t> v(bytes);
    ASSERT_EQ(::write(theirs, v.data(), v.size()), static_cast<ssize_t>(v.size()));
  }
  void hangUp() {
    ::close(theirs);
    // Forgetting the number matters: it may be given to another file later, and the destructor
    // would then close that one.
    theirs = -1;
  }
  // An eventfd takes writes of eight bytes and stays readable until somebody reads its counter.
  void signal() {
    uint64_t one = 1;
    ASSERT_EQ(::write(wake, &one, sizeof one), 8);
  }
};

TEST(HidrawRead, WholeReportsInOrder) {
  Pair p;
  p.send({0x01, 0x20});
  p.send({0x01, 0x00, 0x7F, 0x80});
  uint8_t buf[16] = {};
  // Both reports are queued by now; a result of 2 rather than 6 shows that they are not run
  // together.
  ASSERT_EQ(PollRead(p.ours, p.wake, buf, sizeof buf), 2);
  EXPECT_EQ(buf[1], 0x20);
  ASSERT_EQ(PollRead(p.ours, p.wake, buf, sizeof buf), 4);
  EXPECT_EQ(buf[3], 0x80);
  // A short buffer takes the front of the report, as hidraw does.
  p.send({0x01, 0x02, 0x03, 0x04, 0x05});
  // The last two bytes of the record are dropped with this read, so the queue is empty afterwards.
  ASSERT_EQ(PollRead(p.ours, p.wake, buf, 3), 3);
  EXPECT_EQ(buf[2], 0x03);
  // Nothing is queued and nothing is signalled here, so bad arguments must be refused before any
  // waiting, or the test would hang.
  EXPECT_EQ(PollRead(p.ours, p.wake, nullptr, 3), kReadError);
  EXPECT_EQ(PollRead(p.ours, p.wake, buf, 0), kReadError);
}

TEST(HidrawRead, WakeUpEndsABlockedRead) {
  Pair p;
  // 0 stands for "has not returned yet".
  std::atomic<int> result{0};
  std::thread reader([&] {
    uint8_t buf[8];
    result = PollRead(p.ours, p.wake, buf, sizeof buf);
  });
  // Gives the reader time to reach its wait. A thread that starts late still leaves result at 0,
  // so a slow machine cannot fail the check below.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(result.load(), 0) << "the read must block while nothing arrives";
  p.signal();
  reader.join();
  EXPECT_EQ(result.load(), kReadWoken);
  // The wake-up stays signalled: a later read returns at once, even with data waiting.
  p.send({0x01, 0x02});
  uint8_t buf[8];
  // The earlier read left the eventfd counter as it was, and the wake-up wins over the report that
  // is waiting.
  EXPECT_EQ(PollRead(p.ours, p.wake, buf, sizeof buf), kReadWoken);
}

TEST(HidrawRead, TimedReadsTakeWhatWaitsAndOtherwiseTimeOut) {
  Pair p;
  uint8_t buf[8];
  EXPECT_EQ(PollRead(p.ours, p.wake, buf, sizeof buf, kReadPoll), kReadTimeout);
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(PollRead(p.ours, p.wake, buf, sizeof buf, 30), kReadTimeout);
  // Just a lower bound is checked: returning early is an error, while returning late may be the
  // machine's load.
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(30));
  // Nothing was lost to the timeouts: the reports come in order, then the poll is empty.
  p.send({0x01, 0x31});
  p.send({0x01, 0x32});
  ASSERT_EQ(PollRead(p.ours, p.wake, buf, sizeof buf, kReadPoll), 2);
  EXPECT_EQ(buf[1], 0x31);
  ASSERT_EQ(PollRead(p.ours, p.wake, buf, sizeof buf, 30), 2);
  EXPECT_EQ(buf[1], 0x32);
  EXPECT_EQ(PollRead(p.ours, p.wake, buf, sizeof buf, kReadPoll), kReadTimeout);
  p.signal();
  // The signal also wins over the timeout, even when the read would not have waited at all.
  EXPECT_EQ(PollRead(p.ours, p.wake, buf, sizeof buf, kReadPoll), kReadWoken);
}

// Closing the far end does not discard what it had sent: the first read still gets its 2 bytes,
// and after that the answer stays kReadGone however often it is asked.
TEST(HidrawRead, HangUpDeliversQueuedReportsThenGone) {
  Pair p;
  p.send({0x01, 0x11});
  p.hangUp();
  uint8_t buf[8];
  EXPECT_EQ(PollRead(p.ours, p.wake, buf, sizeof buf), 2);
  EXPECT_EQ(PollRead(p.ours, p.wake, buf, sizeof buf), kReadGone);
  EXPECT_EQ(PollRead(p.ours, p.wake, buf, sizeof buf), kReadGone);
}

// A descriptor of -1 is not an error for PollRead, unlike the closed one in the next test: the
// read simply blocks until signal().
TEST(HidrawRead, NoDeviceWaitsForTheWakeUpAlone) {
  Pair p;
  std::atomic<int> result{0};
  std::thread reader([&] {
    uint8_t buf[8];
    result = PollRead(-1, p.wake, buf, sizeof buf);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(result.load(), 0);
  p.signal();
  reader.join();
  EXPECT_EQ(result.load(), kReadWoken);
}

TEST(HidrawRead, ClosedDescriptorIsGone) {
  Pair p;
  // Closing a duplicate yields a number that names no open file, while p.ours stays open for the
  // destructor to close.
  int fd = ::dup(p.ours);
  ::close(fd);
  uint8_t buf[8];
  EXPECT_EQ(PollRead(fd, p.wake, buf, sizeof buf), kReadGone);
}

// A sysfs-like tree: <root>/class/hidrawN/{uevent,device/uevent} and <root>/dev/hidrawN.
class FakeSys : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/xpov-hidraw-XXXXXX";
    // mkdtemp writes the final name over the X's, which is why tmpl is a writable array and not a
    // pointer to a literal.
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    fs::create_directories(root_ / "class");
    fs::create_directories(root_ / "dev");
    options_.useLibudev = false;
    options_.sysClassDir = (root_ / "class").string();
    options_.devDir = (root_ / "dev").string();
  }
  void TearDown() override { fs::remove_all(root_); }

  // An empty hidId leaves the HID_ID line out altogether, whereas an empty phys still writes
  // HID_PHYS with no value; the two are different cases for the parser.
  void add(const std::string& name, const std::string& hidId, const std::string& phys,
           bool node = true) {
    fs::create_directories(root_ / "class" / name / "device");
    std::ofstream(root_ / "class" / name / "uevent") << "MAJOR=245\nMINOR=0\nDEVNAME=" << name
                                                     << "\n";
    // This stream is flushed when add() returns, so the file is complete before a test enumerates.
    std::ofstream parent(root_ / "class" / name / "device" / "uevent");
    parent << "DRIVER=hid-generic\n";
    if (!hidId.empty()) parent << "HID_ID=" << hidId << "\n";
    parent << "HID_NAME=Ovrilo module\nHID_PHYS=" << phys << "\nHID_UNIQ=\n";
    if (node) std::ofstream(root_ / "dev" / name) << "";
  }
  std::string dev(const std::string& name) const { return (root_ / "dev" / name).string(); }

  fs::path root_;
  HidrawOptions options_;
};

TEST_F(FakeSys, EnumeratesInNodeOrderWithIdentities) {
  add("hidraw10", "0003:00003C6F:00000020", "usb-0000:00:14.0-4/input0");
  add("hidraw2", "0003:00003C6F:00000010", "usb-0000:00:14.0-2/input0");
  add("hidraw3", "0003:0000046D:0000C52B", "");  // no physical path: the node stands in
  add("hidraw4", "garbage", "usb-x");            // unreadable ids: skipped
  add("hidraw5", "", "usb-y");                   // no HID_ID: skipped
  fs::create_directories(root_ / "class" / "hidraw6");  // no parent device: skipped
  fs::create_directories(root_ / "class" / "hiddev0");  // not a hidraw node

  auto backend = MakeHidrawBackend(options_);
  EXPECT_STREQ(backend->name(), "hidraw");
  std::vector<DeviceInfo> list = backend->enumerate();
  // Nodes are ordered by number: hidraw10 was added first and comes last, though a plain text sort
  // would put it before hidraw2.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].path, dev("hidraw2"));
  EXPECT_EQ(list[0].identity, "usb-0000:00:14.0-2/input0");
  EXPECT_EQ(list[0].vendorId, 0x3C6F);
  EXPECT_EQ(list[0].productId, 0x0010);
  EXPECT_EQ(list[1].path, dev("hidraw3"));
  EXPECT_EQ(list[1].identity, dev("hidraw3"));
  EXPECT_EQ(list[1].vendorId, 0x046D);
  EXPECT_EQ(list[2].path, dev("hidraw10"));
  EXPECT_EQ(list[2].productId, 0x0020);
}

// Two nodes with the same HID_PHYS must not share an identity. The first keeps the plain path and
// the second gets something else, the same on each enumeration, so lists taken at different times
// can be compared.
TEST_F(FakeSys, SharedPhysicalPathsStayDistinct) {
  add("hidraw0", "0005:00003C6F:00000020", "aa:bb:cc:dd:ee:ff");
  add("hidraw1", "0005:00003C6F:00000020", "aa:bb:cc:dd:ee:ff");
  auto backend = MakeHidrawBackend(options_);
  std::vector<DeviceInfo> list = backend->enumerate();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].identity, "aa:bb:cc:dd:ee:ff");
  EXPECT_NE(list[1].identity, list[0].identity);
  // Enumerating again gives the same names.
  std::vector<DeviceInfo> again = backend->enumerate();
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(again[0].identity, list[0].identity);
  EXPECT_EQ(again[1].identity, list[1].identity);
}

TEST_F(FakeSys, MissingClassDirectoryGivesNothing) {
  options_.sysClassDir = (root_ / "nothing").string();
  EXPECT_TRUE(MakeHidrawBackend(options_)->enumerate().empty());
}

// A node that opens but is no hidraw device (a FIFO): the handle works as far as it can
// and fails the HID requests cleanly.
TEST_F(FakeSys, HandleOnANodeThatIsNoHidDevice) {
  std::string path = dev("hidraw0");
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  auto backend = MakeHidrawBackend(options_);
  EXPECT_EQ(backend->open(dev("hidraw9")), nullptr) << "a node that does not exist";
  // No writer exists yet, so this open must not wait for one as a plain read-only open of a FIFO
  // does.
  std::unique_ptr<Device> d = backend->open(path);
  ASSERT_NE(d, nullptr);
  uint16_t vendor = 1, product = 2;
  EXPECT_FALSE(d->ids(vendor, product));
  EXPECT_EQ(d->inputReportLength(), 0);
  const uint8_t report[2] = {0x02, 0xFF};
  EXPECT_FALSE(d->sendFeature(report, 2));
  EXPECT_FALSE(d->sendFeature(report, 0));
  uint8_t back[2] = {0x03, 0};
  EXPECT_EQ(d->getFeature(back, 2), -1);

  // Input through the FIFO, then cancel() from another thread wakes the blocked read.
  int writer = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  // Opening for writing did not block because d already holds the reading side.
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, "\x01\x20", 2), 2);
  uint8_t buf[8];
  EXPECT_EQ(d->read(buf, sizeof buf, kReadBlock), 2);
  std::atomic<int> result{0};
  // The thread uses d and buf by reference, so the main thread leaves buf alone until the join.
  std::thread reader([&] { result = d->read(buf, sizeof buf, kReadBlock); });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(result.load(), 0);
  d->cancel();
  reader.join();
  EXPECT_EQ(result.load(), kReadWoken);
  ASSERT_EQ(::write(writer, "\x01\x21", 2), 2);
  EXPECT_EQ(d->read(buf, sizeof buf, kReadBlock), kReadWoken) << "every read after cancel() is woken";
  d->cancel();  // twice is harmless
  ::close(writer);
}

// The log callback is a plain function without a context argument, so what it collects has to live
// in globals.
std::mutex g_logMutex;
std::string g_logged;
void Capture(const char* line) {
  std::lock_guard<std::mutex> lock(g_logMutex);
  g_logged += line;
  g_logged += "\n";
}

// A module whose node may not be opened gets one message naming the udev rule; other
// makers' devices get none.
TEST_F(FakeSys, PermissionDeniedPointsAtTheRule) {
  char vendor[16];
  std::snprintf(vendor, sizeof vendor, "%08X", static_cast<unsigned>(XPOV_VENDOR_ID));
  add("hidraw0", std::string("0003:") + vendor + ":00000020", "usb-1");
  add("hidraw1", "0003:0000046D:0000C52B", "usb-2");
  ASSERT_EQ(::chmod(dev("hidraw0").c_str(), 0600), 0);
  ASSERT_EQ(::chmod(dev("hidraw1").c_str(), 0600), 0);
  // mkdtemp creates the directory for its owner alone; without this the child would be stopped at
  // the directory and not at the node.
  ASSERT_EQ(::chmod(root_.c_str(), 0755), 0);  // the tree itself is readable to all

  // Root opens anything, so the check runs as an unprivileged child where needed.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child reports through exit codes, since gtest failures recorded in it would never reach
  // the parent. _exit also skips TearDown, which would delete the tree under the parent.
  if (child == 0) {
    if (::geteuid() == 0 && ::setuid(65534) != 0) _exit(10);
    SetHidrawLog(Capture);
    auto backend = MakeHidrawBackend(options_);
    backend->enumerate();
    if (backend->open(dev("hidraw0")) != nullptr) _exit(11);
    if (backend->open(dev("hidraw0")) != nullptr) _exit(12);
    if (backend->open(dev("hidraw1")) != nullptr) _exit(13);
    SetHidrawLog(nullptr);
    std::string log = g_logged;
    if (log.find("70-xpov-ovrilo.rules") == std::string::npos) _exit(14);
    if (log.find(dev("hidraw0")) == std::string::npos) _exit(15);
    if (log.find(dev("hidraw1")) != std::string::npos) _exit(16);  // not ours: silent
    // Capture ends each message with a newline, so the first newline is the last character only if
    // there was exactly one message.
    if (log.find("\n") != log.size() - 1) _exit(17);                // said once
    _exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child killed by a signal has no exit code, so this is checked before WEXITSTATUS is used.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "see the exit codes in the child above";
}

}  // namespace
}  // namespace xpov::hid
