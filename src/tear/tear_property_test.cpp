// For messages with a tear line followed by an origin line at every offset
// across the record boundaries: a rewrite leaves exactly the old text with
// Find_String replaced by Replace_String, and a message not rewritten keeps
// every byte.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "run/program.h"
#include "sample/base_builder.h"
#include "testing/fake_host.h"
#include "testing/log_lines.h"
#include "testing/temp_dir.h"

namespace zelpor {
namespace {

using sample::BaseBuilder;

// Makes exactly length characters; a line end goes in only where it still fits whole. The letters
// include neither '-' nor '*', so a body can never contain the tear text or an origin line by
// chance.
std::string Body(std::mt19937& random, std::size_t length, const std::string& line_end) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ.,!?";
  std::string body;
  while (body.size() < length) {
    if (random() % 40 == 0 && body.size() + line_end.size() <= length) {
      body += line_end;
    } else {
      body += kLetters[random() % (sizeof kLetters - 1)];
    }
  }
  return body;
}

std::string MessageText(const std::string& texts, std::uint16_t first, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += sample::RecordText(texts, static_cast<int>(first + i));
  return text;
}

// Takes what follows the last " * " of a log line, which is the name of the method or the failure.
std::string Outcome(const std::string& line) { return line.substr(line.rfind(" * ") + 3); }

TEST(TearPropertyTest, ARewriteChangesExactlyTheConfiguredText) {
  const std::string f = "--- OLD 1.0";
  std::map<std::string, int> seen;
  // The fixed seed gives the same bodies on each run.
  std::mt19937 random(20261222);
  for (const std::string line_end : {"\r", "\r\n"}) {
    // One text is 7 characters longer than f and the other 8 shorter, so records both grow and
    // shrink. With the longer one, a single record of 249 characters or more would pass 255 and
    // cannot be rewritten.
    for (const std::string r : {"--- NEW Zelpor 2.0", "---"}) {
      for (std::size_t records = 1; records <= 4; ++records) {
        SCOPED_TRACE(std::to_string(records) + " records, R '" + r + "', " +
                     (line_end.size() == 1 ? "CR" : "CR LF"));
        const std::string tail = f + line_end + " * Origin: Somewhere in the net (1:234/56)" + line_end;
        BaseBuilder base;
        std::vector<std::string> texts;
        // Covers the lengths that need exactly this many records, so the tail slides over the
        // boundary one character at a time. With CR the tail has 55 characters: at length 256 F
        // begins at position 202 of the first record, and at 310 at position 1 of the second.
        for (std::size_t length = 255 * (records - 1) + 1; length <= 255 * records; ++length) {
          // Without this the subtraction below would wrap around, as both sizes are unsigned.
          if (length < tail.size()) continue;
          texts.push_back(Body(random, length - tail.size(), line_end) + tail);
          base.Add({.number = static_cast<std::int16_t>(texts.size()),
                    .records = sample::SplitIntoRecords(texts.back())});
        }
        testing::TempDir dir;
        base.WriteTo(dir.path());
        dir.Write("ZELPOR.CTL", sample::ControlFile({"Find_String " + f, "Replace_String " + r}));
        testing::FakeHost host(dir.path());
        ASSERT_EQ(RunZelpor(host, {}), 0);
        const std::string before = base.Texts();
        const std::string after = dir.Read("MSGTXT.BBS");
        ASSERT_EQ(after.size(), before.size());
        const std::vector<std::string> lines = testing::LastBlockBody(dir.Read("ZELPOR.LOG"));
        ASSERT_EQ(lines.size(), texts.size());
        for (std::size_t m = 0; m < texts.size(); ++m) {
          const std::string outcome = Outcome(lines[m]);
          ++seen[outcome];
          const std::uint16_t first = base.FirstBlockOf(static_cast<int>(m));
          const std::size_t count = sample::SplitIntoRecords(texts[m]).size();
          const std::size_t from = first * 256u;
          // A '!' in the second column marks a message that was not rewritten; its records must
          // match byte for byte.
          if (lines[m][1] == '!') {
            ASSERT_EQ(after.substr(from, count * 256), before.substr(from, count * 256)) << lines[m];
            continue;
          }
          std::string expected = texts[m];
          // The body cannot hold f, so the first match is the tear line.
          expected.replace(expected.find(f), f.size(), r);
          ASSERT_EQ(MessageText(after, first, count), expected) << lines[m];
          for (std::size_t i = 0; i < count; ++i) {
            const std::size_t at = from + i * 256;
            // The first byte of a record is its text length; the bytes from there to the record's
            // end must be the old ones.
            const auto length = static_cast<unsigned char>(after[at]);
            ASSERT_EQ(after.substr(at + 1 + length, 255 - length), before.substr(at + 1 + length, 255 - length))
                << "the bytes after record " << i << "'s new text";
            if (i + 2 < count) {
              ASSERT_EQ(after.substr(at, 256), before.substr(at, 256)) << "only the last two change";
            }
          }
        }
      }
    }
  }
  // Guards the test itself: if the lengths above no longer led to one of these outcomes, the
  // comparisons would pass without having tried it.
  for (const char* method : {"Normal Done.", "Normal-Shifted Done", "Complex Done.", "Complex-Shifted Done.",
                             "Processing Failed"}) {
    EXPECT_GT(seen[method], 0) << method << " never happened: the cases miss a method";
  }
}

}  // namespace
}  // namespace zelpor
