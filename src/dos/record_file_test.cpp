/*
 * Runs RecordFile against files in a temporary directory through a fake host, which counts its
 * operations and can be set to fail one still to come. Tables of cases give an action and the
 * number its stop must carry; StopNumber runs the action and answers that number. The other tests
 * compare the bytes left in the directory and the count of host calls.
 */
#include "dos/record_file.h"

#include <gtest/gtest.h>

#include "testing/fake_host.h"
#include "testing/stop_catcher.h"
#include "testing/temp_dir.h"

namespace zelpor {
namespace {

using testing::FakeHost;
using testing::StopNumber;
using testing::TempDir;

// The members build on each other in this order: the host needs the directory's path and DosFiles
// needs the host. They are destroyed in reverse, so the directory outlives both.
class RecordFileTest : public ::testing::Test {
 protected:
  TempDir dir;
  FakeHost host{dir.path()};
  DosFiles dos{host};
};

TEST_F(RecordFileTest, EachFailureGivesItsErrorNumber) {
  // One byte less than the record of 400 read below, so reading record 0 gets 399 bytes and stops
  // with 100.
  dir.Write("SHORT.BBS", std::string(399, 'x'));
  dir.Write("RO.BBS", std::string(400, 'x'));
  dir.MakeReadOnly("RO.BBS");
  dir.MakeDirectory("DIR.BBS");
  struct Case {
    const char* what;
    std::function<void(RecordFile&)> action;
    int expected;
  };
  const Case cases[] = {
      {"missing file", [](RecordFile& f) { f.Name(Text("NONE.BBS")); f.Open(400); }, 2},
      {"missing directory", [](RecordFile& f) { f.Name(Text("NODIR\\X.BBS")); f.CreateNew(400); }, 3},
      {"read-only file, also for root", [](RecordFile& f) { f.Name(Text("RO.BBS")); f.Open(400); }, 5},
      {"directory opened as a file", [](RecordFile& f) { f.Name(Text("DIR.BBS")); f.Open(400); }, 5},
      {"record read past the end",
       [](RecordFile& f) {
         std::uint8_t record[400];
         f.Name(Text("SHORT.BBS"));
         f.Open(400);
         f.Seek(0);
         f.Read(record);
       },
       100},
      // Records come from a file: a device is refused as a directory is.
      {"a device",
       [](RecordFile& f) {
         f.Name(Text("/dev/zero"));
         f.OpenRead(4);
       },
       5},
      {"no name", [](RecordFile& f) { f.Open(400); }, 102},
      {"closed while not open", [](RecordFile& f) { f.Close(); }, 103},
      {"read while not open",
       [](RecordFile& f) {
         std::uint8_t record[4];
         f.Read(record);
       },
       103},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new object for each case, so no name, handle or position carries over; the "no name" case
    // depends on it.
    RecordFile file(dos);
    EXPECT_EQ(StopNumber([&] { c.action(file); }), c.expected);
  }
}

TEST_F(RecordFileTest, RecordsSitAtTheirNumberTimesTheSizeAndEachWriteIsOneHostCall) {
  RecordFile file(dos);
  file.Name(Text("NEW.BBS"));
  file.CreateNew(3);
  // Taken after the file is made, so only the calls below count. Two seeks and two writes make 2
  // operations, since a seek sets the position without a host call.
  const int before = host.operations();
  // With a size of 3, record 2 begins at byte 6. Record 0 then fills bytes 0 to 2, and bytes 3 to
  // 5, never written, read back as zeros.
  file.Seek(2);
  file.Write("ccc");
  file.Seek(0);
  file.Write("aaa");
  EXPECT_EQ(host.operations() - before, 2) << "no buffering between a write and the host";
  EXPECT_EQ(dir.Read("NEW.BBS"), std::string("aaa") + std::string(3, '\0') + "ccc");
  file.Seek(60000);  // past the end is no error
  file.Close();
}

TEST_F(RecordFileTest, OpenFindsTheFileInAnyCaseAndKeepsIt) {
  dir.Write("A.BBS", "0123456789");
  RecordFile file(dos);
  file.Name(Text("a.bbs"));
  file.Open(5);
  std::uint8_t record[5];
  // Record 1 of size 5 begins at byte 5, hence "56789".
  file.Seek(1);
  file.Read(record);
  EXPECT_EQ(std::string(record, record + 5), "56789");
  file.Close();
  EXPECT_EQ(dir.Read("A.BBS"), "0123456789");
  EXPECT_FALSE(dir.Exists("a.bbs")) << "the name in other case reached the file";
}

TEST_F(RecordFileTest, HostFaultsMapToDeviceAndDiskNumbers) {
  dir.Write("A.BBS", "0123456789");
  struct Case {
    const char* what;
    testing::Fault fault;
    bool write;
    int expected;
  };
  const Case cases[] = {
      {"read fault", testing::Fault::kIoError, false, 161},
      {"short read", testing::Fault::kShortRead, false, 100},
      {"write fault", testing::Fault::kIoError, true, 160},
      {"disk full", testing::Fault::kDiskFull, true, 101},
      {"a short write that reports no error", testing::Fault::kShortWrite, true, 101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordFile file(dos);
    file.Name(Text("A.BBS"));
    file.Open(5);
    // Set after Open, so the fault meets the next host operation, the transfer under test, and not
    // one of the opening.
    host.FailAt(host.operations() + 1, c.fault);
    std::uint8_t record[5] = {'x', 'x', 'x', 'x', 'x'};
    EXPECT_EQ(StopNumber([&] { c.write ? file.Write(record) : file.Read(record); }), c.expected);
  }
  RecordFile file(dos);
  file.Name(Text("A.BBS"));
  // Here the fault is set before Open, so the opening itself meets it.
  host.FailAt(host.operations() + 1, testing::Fault::kNoHandle);
  EXPECT_EQ(StopNumber([&] { file.Open(5); }), 4);
}

}  // namespace
}  // namespace zelpor
