#include "host/interrupt_retry.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "testing/fake_host.h"
#include "testing/temp_dir.h"

namespace zelpor {
namespace {

// A host whose reads are interrupted as a test says: the first `moving`
// calls move half of what is asked and are then interrupted, the next
// `interrupted` calls are interrupted at once.
class Interrupting : public ForwardingFiles {
 public:
  explicit Interrupting(FileSystem& inner) : ForwardingFiles(inner) {}
  int interrupted = 0;
  int moving = 0;
  int calls = 0;
  std::vector<std::uint64_t> offsets;
  int ReadAt(int handle, std::uint64_t offset, void* buffer, std::size_t size, std::size_t* done) override {
    ++calls;
    offsets.push_back(offset);
    if (moving > 0) {
      --moving;
      inner_.ReadAt(handle, offset, buffer, size / 2, done);
      return EINTR;
    }
    if (interrupted > 0) {
      --interrupted;
      *done = 0;
      return EINTR;
    }
    return inner_.ReadAt(handle, offset, buffer, size, done);
  }
};

TEST(InterruptRetryTest, AnInterruptedCallIsTriedAgainABoundedNumberOfTimes) {
  testing::TempDir dir;
  dir.Write("F", "0123456789abcdef");
  testing::FakeHost fake(dir.path());
  Interrupting inner(fake);
  InterruptRetry host(inner, fake);
  int handle = -1;
  FileStatus status;
  ASSERT_EQ(host.Open("F", Host::OpenMode::kRead, &handle, &status), 0);
  char buffer[17] = {};
  std::size_t done = 0;

  inner.interrupted = InterruptRetry::kMaxInterruptions - 1;
  EXPECT_EQ(host.ReadAt(handle, 0, buffer, 16, &done), 0) << "fifteen interruptions and then the read";
  EXPECT_EQ(inner.calls, InterruptRetry::kMaxInterruptions);

  inner.calls = 0;
  inner.interrupted = InterruptRetry::kMaxInterruptions;
  EXPECT_EQ(host.ReadAt(handle, 0, buffer, 16, &done), EIO) << "sixteen in a row are a device error";
  EXPECT_EQ(inner.calls, InterruptRetry::kMaxInterruptions);

  // Half the bytes, then the interruption: the read goes on from where the
  // bytes it had moved end.
  inner.interrupted = 0;
  inner.moving = 1;
  inner.offsets.clear();
  std::memset(buffer, 0, sizeof buffer);
  EXPECT_EQ(host.ReadAt(handle, 0, buffer, 16, &done), 0);
  EXPECT_EQ(done, 16u);
  EXPECT_STREQ(buffer, "0123456789abcdef");
  EXPECT_EQ(inner.offsets, (std::vector<std::uint64_t>{0, 8}));
  host.Close(handle);
}

}  // namespace
}  // namespace zelpor
