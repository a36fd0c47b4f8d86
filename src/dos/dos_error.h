// The error numbers a failed file operation stops the run with; each is also
// the process's exit status.
#pragma once

namespace zelpor::dos_error {

inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kLockViolation = 33;  // another run holds the base
// Statuses of the undo log, which are no DOS error numbers: a run stops
// before it changes anything beside an undo log it cannot read, and --undo
// ends with them when it did not put back everything.
inline constexpr int kUnreadableUndoLog = 65;  // damaged, of an unknown format, or no undo log; --undo: refused
inline constexpr int kUndoLeftSomething = 66;  // --undo left a message as it was
// A file to be made new is there already. The open that meets it answers
// this; what stops the run on it stops with kAccessDenied.
inline constexpr int kFileExists = 80;
inline constexpr int kDiskReadError = 100;   // a record read found fewer bytes than the record size
inline constexpr int kDiskWriteError = 101;  // the file took fewer bytes than were written
inline constexpr int kFileNotAssigned = 102;
inline constexpr int kFileNotOpen = 103;
inline constexpr int kFileNotOpenForInput = 104;
inline constexpr int kFileNotOpenForOutput = 105;
inline constexpr int kDiskWriteProtected = 150;
inline constexpr int kDriveNotReady = 152;
inline constexpr int kSeekError = 156;
inline constexpr int kWriteFault = 160;
inline constexpr int kReadFault = 161;
inline constexpr int kGeneralFailure = 162;
// Not a file error: the exit status of a run ended by a console break.
inline constexpr int kConsoleBreak = 255;

// The number for an errno value that the host gave for an operation.
enum class Direction { kOpen, kRead, kWrite, kOther };
int FromErrno(int errno_value, Direction direction);

// What the number means, in a few words ("the disk is full").
const char* Words(int number);

}  // namespace zelpor::dos_error
