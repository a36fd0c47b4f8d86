// A text file of lines ending in CR LF, read and written through a buffer of
// 128 bytes. The end of the text is the end of the file or the first Ctrl-Z.
// A file object with an empty name stands for the standard input when read and
// the standard output when written.
//
// Opening, reading a line, testing the end and closing check themselves. The
// writes of one line do not: once one has failed the rest do nothing, and the
// caller's CheckIo after the line sees the first failure.
#pragma once

#include <cstdint>
#include <string>
#include "dos/code_location.h"

#include "dos/dos_files.h"

namespace zelpor {

class TextFile : public FlushOnStop {
 public:
  static constexpr int kBufferSize = 128;

  explicit TextFile(DosFiles& dos) : dos_(dos) {}
  ~TextFile() override;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  void Name(Text name) { name_ = name; }

  void OpenRead(CodeLocation where = CodeLocation::Here());
  void OpenCreate(CodeLocation where = CodeLocation::Here());
  // Creates a file that the run has found not to be there; when one is there
  // by the time it is made (another run made it a moment before), opens that
  // one as OpenAppend does. Answers whether it made the file.
  bool OpenNewOrAppend(CodeLocation where = CodeLocation::Here());
  // Opens an existing file for writing at its end. A Ctrl-Z within its last
  // 128 bytes is cut away first, with everything after it.
  void OpenAppend(CodeLocation where = CodeLocation::Here());

  // Takes the line's first characters, as many as the destination holds, and
  // skips the rest of the line. A line ends at a CR, with one LF directly after
  // it skipped too, or at a lone LF, or at the end of the text. What is
  // skipped goes to cut when one is given.
  template <int N>
  void ReadLine(BoundedString<N>& destination, std::string* cut = nullptr, CodeLocation where = CodeLocation::Here()) {
    std::uint8_t line[N];
    const int length = ReadLineInto(line, N, cut, where);
    destination.Assign(Text(line, length));
  }
  bool AtEnd(CodeLocation where = CodeLocation::Here());

  void Write(Text text);
  // The decimal text of value right-aligned to width; never shortened.
  void WriteInteger(std::int32_t value, int width);
  void EndLine();
  void Close(CodeLocation where = CodeLocation::Here());

  // After OpenAppend: the old text ends with a line not yet ended (a run
  // that was killed while it wrote the line).
  bool EndsWithinLine() const { return ends_within_line_; }

  void FlushForStop() override;

 private:
  enum class State { kClosed, kReading, kWriting };

  // With there_already_answers, a file to be made new that is there
  // already answers false, and nothing is opened or failed.
  bool OpenWith(Host::OpenMode mode, State state, CodeLocation where, bool there_already_answers = false);
  int ReadLineInto(std::uint8_t* line, int capacity, std::string* cut, CodeLocation where);
  bool RequireState(State wanted);
  void Failed(int number, const char* operation, const char* why = nullptr);
  // The next character, or -1 at the end of the text.
  int Peek();
  void Flush();
  void Put(std::uint8_t c);
  void ReleaseHandle();

  DosFiles& dos_;
  FileName name_;
  std::string path_;  // what the name resolved to
  State state_ = State::kClosed;
  int handle_ = -1;
  bool standard_handle_ = false;
  bool is_device_ = false;  // a character device: text is passed on at every write
  bool in_sequence_ = false;  // not a regular file: read and written in sequence
  std::uint64_t position_ = 0;  // of the file, after the buffered bytes when reading
  std::uint8_t buffer_[kBufferSize] = {};
  int buffer_length_ = 0;
  int buffer_next_ = 0;
  bool at_end_of_file_ = false;
  bool ends_within_line_ = false;
};

}  // namespace zelpor
