#include "sample/sample_base.h"

namespace zelpor::sample {
namespace {

constexpr char kOrigin[] = " * Origin: The Dusty Modem BBS, Springfield (1:234/56)";

const char* const kChatter[] = {
    "I finally got the 2400 baud modem on the second line working again.",
    "The trick was a new init string; the old one kept the speaker on all night.",
    "Anyone else still polling their hub at three in the morning?",
    "My tosser keeps complaining about a dupe ring, but the ring is quiet now.",
    "Thanks to everyone who sent in the nodelist segment last week.",
    "The new door game is popular with the night crowd, even the sysop plays.",
    "Remember to pack the message base before the weekend backup runs.",
};

const char* const kNames[] = {"Sam", "Ruth", "Dieter", "Maggie", "Olu", "Kim", "Pat"};

// Body text of exactly length characters: kludge lines, a greeting, then
// sentences broken into lines with a lone CR, as the board stores them, and a
// sign-off.
std::string Body(std::size_t length, int seed) {
  const std::string sign_off = std::string("\r\rCheers, ") + kNames[seed % 7] + "\r\r";
  std::string text = "\x01MSGID: 1:234/56 6a3f0c" + std::to_string(10 + seed) + "\r\x01PID: QuickBBS 2.76\rHello All,\r\r";
  for (int i = seed; text.size() < length; ++i) {
    text += kChatter[i % 7];
    text += i % 2 == 0 ? " " : "\r";
  }
  text.resize(length - sign_off.size());
  return text + sign_off;
}

std::string Tail(const std::string& tear_line) { return tear_line + "\r" + kOrigin + "\r"; }

TestMessage Message(std::int16_t number, std::uint8_t board, std::uint8_t attributes, const std::string& text) {
  // With what a message reader shows of it.
  return TestMessage{number,
                     attributes,
                     board,
                     SplitIntoRecords(text),
                     {},
                     {},
                     "All",
                     std::string(kNames[number % 7]) + " Smith",
                     "Notes from the night shift, part " + std::to_string(number),
                     "12-24-26",
                     "02:" + std::to_string(10 + number % 50)};
}

}  // namespace

BaseBuilder SampleBase() {
  BaseBuilder base;
  base.Title("The Dusty Modem BBS - Springfield");
  base.Board(1, "Netmail").Board(2, "Local Chatter").Board(3, "FidoNet Sysops").Board(5, "DOS Programming");
  base.Board(8, "Retro Games");
  const std::string tear = Tail(kSampleFindString);

  // Two old messages that were exported long ago and are not listed.
  base.AddUnlisted(Message(99, 3, 0x00, Body(180, 1) + tear));
  base.AddUnlisted(Message(100, 2, 0x00, Body(300, 2) + tear));

  // Normal: the tear line inside the message's only record.
  base.Add(Message(101, 3, 0x20, Body(120, 3) + tear));
  // Normal-Shifted: three records, the tear line wholly in the second.
  base.Add(Message(102, 5, 0x20, Body(255 + 229, 4) + tear));
  // Complex: the tear line runs across the boundary of two records.
  base.Add(Message(103, 2, 0x20, Body(249, 5) + tear));
  // Complex-Shifted: the tear line in the first record, the origin line across the boundary.
  base.Add(Message(104, 8, 0x20, Body(200, 6) + tear));
  // Processing Failed: outgoing echomail whose tear line another program wrote.
  base.Add(Message(105, 3, 0x20, Body(140, 0) + Tail("--- Typed offline with a line editor")));
  // Message Was Deleted: marked for export, then deleted by the sysop.
  base.Add(Message(106, 2, 0x21, Body(90, 1) + tear));
  // Tearline Was Not Found: a netmail message, not marked as echomail.
  base.Add(Message(107, 1, 0x00, Body(100, 2) + tear));
  // Normal again, with code page 437 text: "Gr\x81\xE1e" and a box.
  base.Add(Message(108, 8, 0x20, "\x01MSGID: 1:234/56 6a3f0c99\rGr\x81\xE1" "e aus Bremen!\r\r\xDA\xC4\xC4\xBF\r\xC0\xC4\xC4\xD9\r\r" + tear));
  // Normal-Shifted again, in a longer message.
  base.Add(Message(109, 5, 0x20, Body(510 + 235, 5) + tear));
  // Normal, from the Fido sysops area.
  base.Add(Message(110, 3, 0x20, Body(60, 6) + tear));
  return base;
}

std::string SampleControlFile() {
  return ControlFile({
      "; Zelpor control file for the sample base",
      "QuickBBS_Path bbs",
      "LogFile_Path ZELPOR.LOG",
      std::string("Find_String ") + kSampleFindString,
      std::string("Replace_String ") + kSampleReplaceString,
  });
}

}  // namespace zelpor::sample
