/*
 * Moves text between its callers and a file through one buffer, which serves reading or writing
 * according to the state. OpenWith sets up each opening and registers the object with DosFiles, so
 * that a stop can still flush it; Close undoes both. Reading goes through Peek, which refills the
 * buffer, while writing gathers bytes until Flush passes them to the host. A failure stays pending
 * in DosFiles, where RequireState turns later operations into nothing until CheckIo deals with it.
 */
#include "dos/text_file.h"

#include <cstring>
#include <string>

namespace zelpor {
namespace {
constexpr std::uint8_t kCr = 13;
constexpr std::uint8_t kLf = 10;
constexpr std::uint8_t kCtrlZ = 26;
}  // namespace

TextFile::~TextFile() { ReleaseHandle(); }

// A standard handle is reported without a path, because path_ may still hold that of an earlier
// opening by name.
void TextFile::Failed(int number, const char* operation, const char* why) {
  if (standard_handle_) {
    dos_.Fail(number, operation, handle_ == Host::kStandardInput ? "standard input" : "standard output", "", why);
  } else {
    dos_.Fail(number, operation, name_.View().ToString(), path_, why);
  }
}

// Used by the destructor and before each opening. It writes nothing: text still in the buffer goes
// out only through Close, a full buffer or a stop. The standard handles belong to the process and
// stay open.
void TextFile::ReleaseHandle() {
  if (state_ != State::kClosed) dos_.Unregister(this);
  if (handle_ >= 0 && !standard_handle_) dos_.host().Close(handle_);
  handle_ = -1;
  state_ = State::kClosed;
}

// Answers false only when the file was there and the caller asked to be told; true does not mean
// success, as failures go to CheckIo.
bool TextFile::OpenWith(Host::OpenMode mode, State state, CodeLocation where, bool there_already_answers) {
  ReleaseHandle();
  buffer_length_ = 0;
  buffer_next_ = 0;
  position_ = 0;
  at_end_of_file_ = false;
  ends_within_line_ = false;
  // Set before anything can fail, since Failed chooses the name it reports by it.
  standard_handle_ = name_.Empty();
  int error = 0;
  const char* why = nullptr;
  FileStatus status;
  // Becomes false only when a standard handle's status cannot be had. That is no failure: the
  // handle is then used in sequence and not treated as a device.
  bool known = true;
  if (standard_handle_) {
    handle_ = state == State::kReading ? Host::kStandardInput : Host::kStandardOutput;
    // Standard input and output may be anything (a pipe under cron).
    known = dos_.host().StatusOfHandle(handle_, &status) == 0;
  } else {
    path_.clear();
    error = dos_.Resolve(name_, &path_);
    // A named file whose kind cannot be told is a failure of its open.
    // What is read as text must end; the log and the report may still be a
    // device (/dev/null).
    if (error == 0)
      error = dos_.OpenPath(path_, mode, &handle_, &why, &status, false,
                            state == State::kReading ? DosNames::Devices::kTerminalOnly : DosNames::Devices::kAny);
  }
  // The file to be made new is already there. Unless the caller wants that as an answer, it counts
  // as access denied.
  if (error == dos_error::kFileExists) {
    handle_ = -1;
    if (there_already_answers) return false;
    error = dos_error::kAccessDenied;
  }
  if (error != 0) {
    // Without a handle and with the state still closed, a later release has nothing to close or
    // unregister.
    handle_ = -1;
    Failed(error, mode == Host::OpenMode::kRead ? "open for reading"
                  : mode == Host::OpenMode::kReadWrite ? "open for writing" : "create",
           why);
  } else {
    is_device_ = known && status.is_character_device;
    // Offsets serve only a regular file opened by name. A standard handle goes in sequence even
    // when it is redirected to a regular file.
    in_sequence_ = standard_handle_ || !known || !status.is_regular_file;
    state_ = state;
    dos_.Register(this);
  }
  dos_.CheckIo(where);
  return true;
}

void TextFile::OpenRead(CodeLocation where) { OpenWith(Host::OpenMode::kRead, State::kReading, where); }

void TextFile::OpenCreate(CodeLocation where) {
  OpenWith(Host::OpenMode::kCreateWrite, State::kWriting, where);
}

bool TextFile::OpenNewOrAppend(CodeLocation where) {
  // Creation itself is the test for an existing file, so no other run can slip in between a check
  // and the creation.
  if (OpenWith(Host::OpenMode::kCreateNew, State::kWriting, where, true)) return true;
  OpenAppend(where);
  return false;
}

void TextFile::OpenAppend(CodeLocation where) {
  // Opened for reading too, because the tail of the old text must be examined.
  OpenWith(Host::OpenMode::kReadWrite, State::kWriting, where);
  // What goes in sequence has no end to look for and does not use position_.
  if (in_sequence_) return;
  std::uint64_t size = 0;
  if (const int error = dos_.host().FileSize(handle_, &size); error != 0) {
    Failed(dos_error::FromErrno(error, dos_error::Direction::kOther), "get the size of");
  } else if (size > 0) {
    // A Ctrl-Z within the last 128 bytes marks the end of the old text.
    const std::uint64_t tail = size < kBufferSize ? size : kBufferSize;
    std::uint8_t last[kBufferSize];
    std::size_t done = 0;
    // Of a file of 202 bytes this reads from byte 74 on; a Ctrl-Z before that is not seen.
    if (const int read_error = dos_.host().ReadAt(handle_, size - tail, last, tail, &done); read_error != 0) {
      Failed(dos_error::FromErrno(read_error, dos_error::Direction::kRead), "read");
    } else if (done < tail) {
      Failed(dos_error::kDiskReadError, "read");
    } else {
      std::size_t kept = done;
      for (std::size_t i = 0; i < done; ++i) {
        if (last[i] != kCtrlZ) continue;
        kept = i;
        // Turns the index in the window into a file size: for "old", Ctrl-Z, "x", Ctrl-Z, size and
        // tail are 6 and i is 3, so 3 bytes stay.
        size = size - tail + i;
        if (const int cut_error = dos_.host().Truncate(handle_, size); cut_error != 0)
          Failed(dos_error::FromErrno(cut_error, dos_error::Direction::kWrite), "truncate");
        break;
      }
      // The last byte of the old text, when the window still holds it; else
      // it is read on its own.
      std::uint8_t last_byte = kLf;
      // Nothing is kept of the window when the Ctrl-Z is its first byte. In a file of 200 bytes
      // that is byte 72, so the last byte of the old text is byte 71, outside the window.
      if (kept > 0) {
        last_byte = last[kept - 1];
      } else if (size > 0 && !dos_.HasPendingError()) {
        if (const int byte_error = dos_.host().ReadAt(handle_, size - 1, &last_byte, 1, &done); byte_error != 0)
          Failed(dos_error::FromErrno(byte_error, dos_error::Direction::kRead), "read");
      }
      ends_within_line_ = size > 0 && last_byte != kLf && last_byte != kCr;
    }
  }
  position_ = size;
  dos_.CheckIo(where);
}

// A pending error refuses everything, so the first failure is the one reported. Otherwise a closed
// file and one open the other way get different numbers.
bool TextFile::RequireState(State wanted) {
  if (dos_.HasPendingError()) return false;
  if (state_ == wanted) return true;
  Failed(state_ == State::kClosed      ? dos_error::kFileNotOpen
         : wanted == State::kReading ? dos_error::kFileNotOpenForInput
                                     : dos_error::kFileNotOpenForOutput,
         "use");
  return false;
}

// Looks without taking: the caller advances buffer_next_ to consume the character. A Ctrl-Z is
// never consumed, so every later call answers -1 again.
int TextFile::Peek() {
  if (buffer_next_ == buffer_length_) {
    if (at_end_of_file_) return -1;
    if (in_sequence_) dos_.BeforeWait();
    std::size_t done = 0;
    const int error = dos_.host().ReadAt(handle_, in_sequence_ ? Host::kInSequence : position_,
                                         buffer_, kBufferSize, &done);
    if (error != 0) {
      Failed(dos_error::FromErrno(error, dos_error::Direction::kRead), "read");
      // After a failed read the host is not asked again.
      at_end_of_file_ = true;
      return -1;
    }
    position_ += done;
    buffer_length_ = static_cast<int>(done);
    buffer_next_ = 0;
    if (done == 0) {
      at_end_of_file_ = true;
      return -1;
    }
  }
  const std::uint8_t c = buffer_[buffer_next_];
  return c == kCtrlZ ? -1 : c;
}

int TextFile::ReadLineInto(std::uint8_t* line, int capacity, std::string* cut, CodeLocation where) {
  int length = 0;
  if (cut != nullptr) cut->clear();
  if (RequireState(State::kReading)) {
    for (int c = Peek(); c >= 0; c = Peek()) {
      ++buffer_next_;
      if (c == kCr) {
        // This Peek may refill the buffer, so a CR in its last byte and the LF of the next piece
        // still make one line end.
        if (Peek() == kLf) ++buffer_next_;
        break;
      }
      if (c == kLf) break;
      if (length < capacity) {
        line[length++] = static_cast<std::uint8_t>(c);
      } else if (cut != nullptr) {
        *cut += static_cast<char>(c);
      }
    }
  }
  dos_.CheckIo(where);
  return length;
}

bool TextFile::AtEnd(CodeLocation where) {
  bool at_end = true;
  // Stays true when the file cannot be read, so a loop that runs until the end does not go on
  // after an error.
  if (RequireState(State::kReading)) at_end = Peek() < 0;
  dos_.CheckIo(where);
  return at_end;
}

void TextFile::Flush() {
  if (buffer_length_ == 0) return;
  if (handle_ == Host::kStandardOutput && standard_handle_) dos_.BeforeStandardOutput();
  std::size_t done = 0;
  const int error = dos_.host().WriteAt(handle_, in_sequence_ ? Host::kInSequence : position_,
                                        buffer_, static_cast<std::size_t>(buffer_length_), &done);
  // Counts the bytes that did go out, even when the write failed.
  position_ += done;
  if (error != 0) {
    Failed(dos_error::FromErrno(error, dos_error::Direction::kWrite), "write");
  } else if (done < static_cast<std::size_t>(buffer_length_)) {
    Failed(dos_error::kDiskWriteError, "write");
  }
  // Emptied after a failure as well: nothing is sent twice, and Put and Write find room again.
  buffer_length_ = 0;
}

// Relies on at least one free byte, which holds because a buffer that fills up is flushed at once.
void TextFile::Put(std::uint8_t c) {
  buffer_[buffer_length_++] = c;
  if (buffer_length_ == kBufferSize) Flush();
}

void TextFile::Write(Text text) {
  if (!RequireState(State::kWriting)) return;
  // Copied in pieces as large as the buffer takes; a failed flush ends it.
  const std::uint8_t* next = text.Data();
  int left = text.Length();
  while (left > 0 && !dos_.HasPendingError()) {
    const int room = kBufferSize - buffer_length_;
    const int take = left < room ? left : room;
    std::memcpy(buffer_ + buffer_length_, next, static_cast<std::size_t>(take));
    buffer_length_ += take;
    next += take;
    left -= take;
    if (buffer_length_ == kBufferSize) Flush();
  }
  // A device gets the text of each Write now instead of waiting for 128 bytes.
  if (is_device_ && !dos_.HasPendingError()) Flush();
}

void TextFile::WriteInteger(std::int32_t value, int width) {
  if (!RequireState(State::kWriting)) return;
  const String20 digits = FromInteger(value, 0);
  // A width no greater than the length, or a negative one, adds no blanks. The blanks wait in the
  // buffer, so a device normally gets them together with the digits.
  for (int i = digits.Length(); i < width && !dos_.HasPendingError(); ++i) Put(' ');
  Write(digits);
}

void TextFile::EndLine() {
  static constexpr std::uint8_t kLineEnd[] = {kCr, kLf};
  Write(Text(kLineEnd, 2));
}

void TextFile::Close(CodeLocation where) {
  // A closed file asks for the writing state, which it cannot have, and so fails as not open. An
  // open one asks for its own state and is refused only by a pending error.
  if (RequireState(state_ == State::kClosed ? State::kWriting : state_)) {
    if (state_ == State::kWriting) Flush();
    if (handle_ >= 0 && !standard_handle_) {
      const int error = dos_.host().Close(handle_);
      // A failed flush keeps its number; the close is reported only when nothing failed before it.
      if (error != 0 && !dos_.HasPendingError()) Failed(dos_error::FromErrno(error, dos_error::Direction::kOther), "close");
      handle_ = -1;
    }
    dos_.Unregister(this);
    state_ = State::kClosed;
  }
  dos_.CheckIo(where);
}

void TextFile::FlushForStop() {
  if (state_ != State::kWriting) return;
  // The stop's own number is set aside, a failure of this last flush is dropped, and the first
  // number is put back.
  const int pending = dos_.TakePendingError();
  Flush();
  dos_.TakePendingError();
  dos_.Fail(pending);
}

}  // namespace zelpor
