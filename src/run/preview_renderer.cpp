/*
 * Turns the callbacks of a run over an in-memory overlay into the text a sysop reads. SettingsRead
 * stores the command and settings that later steps depend on; LogLine, MessageWritten and Stopped
 * add to out_ in the order the run calls them, and Finish appends the closing parts and sends the
 * whole. Hold moves long text to a scratch file, so the output is that file's bytes followed by
 * what is left in out_. File lookups here go to the real host, while what the run wrote is taken
 * from the overlay.
 */
#include "run/preview_renderer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "dos/dos_files.h"
#include "host/write_probe.h"
#include "msgbase/message_base.h"
#include "run/base_lock.h"
#include "run/closing_lines.h"
#include "run/command_line.h"
#include "run/preview_settings.h"
#include "text/cp437.h"

namespace zelpor {
namespace {

// The text of a message's records from first up to before end, read back
// from end until it holds the closing lines the preview shows (enough line
// ends), or from first.
std::string TextBefore(MessageTexts& texts, int first, int end) {
  // The records read back, the last first, with the CRs they hold.
  std::vector<TextBlock> read;
  std::ptrdiff_t line_ends = 0;
  std::size_t size = 0;
  // The count is tested before each read, so whole records are taken until at least six CRs are
  // held: with three in each record, two records are read. The index is an int so that it can fall
  // to -1 when first is 0.
  for (int record = end - 1; record >= first && line_ends <= 5; --record) {
    TextBlock& block = read.emplace_back();
    texts.ReadRecord(static_cast<std::uint16_t>(record), block);
    const Text text = block;
    line_ends += std::count(text.Data(), text.Data() + text.Length(), '\r');
    size += static_cast<std::size_t>(text.Length());
  }
  std::string text;
  text.reserve(size);
  // The records were gathered last first; walking the vector backwards restores the message's
  // order.
  for (auto block = read.rbegin(); block != read.rend(); ++block) text.append(block->View().View());
  return text;
}

// "1 is", "2 are".
std::string Are(int count) { return std::to_string(count) + (count == 1 ? " is" : " are"); }

}  // namespace

// The what-if is kept as a pointer, so it must outlive the renderer. Null means the ordinary
// preview.
PreviewRenderer::PreviewRenderer(Host& host, OverlayHost& overlay, const Options& options,
                                 std::string report_name, bool utf8, const WhatIf* what_if)
    : host_(host),
      overlay_(overlay),
      options_(options),
      what_if_(what_if),
      utf8_(utf8),
      report_name_(std::move(report_name)) {}

void PreviewRenderer::LogLine(const std::string& line) {
  AppendCp437ForPerson(&out_, line, utf8_);
  out_ += '\n';
  Hold();
}

// Depends on what SettingsRead stored, so it is false until a control file has been found.
// RunPreview asks it after a run that ended with 0 and supplies the counters before Finish.
bool PreviewRenderer::WantsCountersAsTheyStand() const {
  return control_found_ && command_.mode == RunMode::kReport && !options_.undo &&
         DosFiles(host_).FileExists(BaseFileName(settings_, "ECHOMAIL.BBS"));
}

void PreviewRenderer::Stopped(int status, const std::string& reason) {
  out_ += "The run would stop here with " + std::to_string(status) + (reason.empty() ? "" : ": " + reason) + "\n";
  // Kept in the exact form the line has on standard error, so that Finish can find it there and
  // not show the stop twice. Without a reason it stays empty and Finish removes nothing.
  stop_line_ = reason.empty() ? "" : "zelpor: " + reason + "\n";
}

void PreviewRenderer::SettingsRead(const Command& command, const ControlFileReading& reading,
                                   const RunSettings& settings) {
  // Stored before anything is described, because DescribeBase and the later callbacks read these
  // members and not the arguments.
  command_ = command;
  settings_ = settings;
  control_found_ = reading.found;
  // The log's lines are shown as they come: the overlay need not keep them.
  std::string log_path;
  if (DosNames(host_).Resolve(settings.logfile_path, &log_path) == 0) overlay_.KeepNoBytesOf(log_path);
  // Tested ahead of the control file: a what-if run follows a preview that has already described
  // the settings and the base, so just the condition is stated.
  if (what_if_ != nullptr) {
    out_ += "\nIf " + what_if_->writable + " could be written, the run would go on:\n";
  } else if (reading.found) {
    // A RESET's second word is no report name.
    out_ += DescribeSettings(reading, settings, command.mode == RunMode::kReport ? report_name_ : "", host_, utf8_);
    DescribeBase();
    out_ += "\nWhat the run writes besides:\n";
    DescribeWritten("the log", settings.logfile_path, "appended to");
    if (command.mode == RunMode::kReport && !command.report_file_name.Empty()) {
      // While the list is there, REPORT rewrites the listed messages instead.
      if (DosFiles(host_).FileExists(BaseFileName(settings_, "ECHOMAIL.BBS"))) {
        // The spaces are written out to reach the 16 columns that DescribeWritten pads its labels
        // to.
        out_ += "  the report    " + Quoted(command.report_file_name, utf8_) +
                ": none tonight: ECHOMAIL.BBS is there, and the run rewrites the listed messages instead\n";
      } else {
        DescribeWritten("the report", command.report_file_name, "written anew");
      }
    }
  } else {
    out_ += "No ZELPOR.CTL in " + host_.CurrentDirectory() + ": the run would only write its log.\n";
  }
  out_ += "\nWhat the run would log:\n";
}

// Counts the outcome for Summary, then shows the message's end. A message with no undo entry that
// did not fail is counted and nothing more.
void PreviewRenderer::MessageWritten(const WrittenMessage& message, RecordFile& headers, MessageTexts& texts) {
  ++outcomes_[static_cast<int>(message.outcome)];
  const MessageHeader header = ReadHeader(headers, message.header_record);
  const int first = header.first_block;
  const int end = first + header.block_count;
  if (const UndoEntry* entry = message.entry; entry != nullptr) {
    // The text ahead of the first changed record is common to both versions, so it is read once;
    // the entry supplies the changed records in both forms. With a message starting at record 10
    // and a change starting at 12, records 11 and, if needed, 10 are read here.
    std::string before = TextBefore(texts, first, entry->record[0]);
    std::string after = before;
    for (int r = 0; r < entry->count; ++r) {
      before += entry->before[r].ToString();
      after += entry->after[r].ToString();
    }
    if (!after.empty()) AppendBeforeAndAfter(&out_, before, after, utf8_);
  } else if (message.outcome == MessageOutcome::kProcessingFailed) {
    out_ += "  its end, left as it is:\n";
    // Record numbers are cut to 16 bits when read, so a header reaching past 65536 is shown with
    // empty text. First block 65530 with 10 blocks ends at 65540, and its last record, 65539,
    // would otherwise wrap to 3.
    const std::string text = header.block_count > 0 && end <= 0x10000 ? TextBefore(texts, first, end) : "";
    AppendClosingLines(&out_, text, 4, utf8_);
  }
  Hold();
}

// Must be the last call of a run, since it sends the text and then drops it. The summary is left
// out for a stopped run, for --undo and when no control file was found.
void PreviewRenderer::Finish(int status, OverlayHost& overlay, const std::vector<std::string>& warnings) {
  if (options_.undo && status == 0 && !overlay.standard_output().empty())
    out_ += "\n--undo would print: " + Cp437ForPerson(overlay.standard_output(), utf8_);
  if (!options_.undo && control_found_ && status == 0) Summary(overlay);
  // The stop's own line is the stop above.
  std::string errors = overlay.standard_error();
  // Searching from the end removes the last match, so an equal line written earlier stays.
  if (const std::size_t at = stop_line_.empty() ? std::string::npos : errors.rfind(stop_line_);
      at != std::string::npos)
    errors.erase(at, stop_line_.size());
  for (const std::string& warning : warnings) errors += warning;
  if (!errors.empty()) {
    out_ += "\nWhat the run would write on standard error:\n";
    for (std::size_t at = 0; at < errors.size();) {
      // The min ends a last line that has no line feed at the end of the text; stepping past it
      // then ends the loop.
      const std::size_t end = std::min(errors.find('\n', at), errors.size());
      out_ += "  " + errors.substr(at, end - at) + "\n";
      at = end + 1;
    }
  }
  Send();
}

// Once writing to the scratch file has failed, memory_only_ stays set and all later text remains
// in out_. Adding to the file again after that would put text out of order.
void PreviewRenderer::Hold() {
  if (out_.size() < kHeldInMemory || memory_only_) return;
  if (scratch_ < 0 && host_.OpenScratch(&scratch_) != 0) {
    scratch_ = -1;
    memory_only_ = true;
    return;
  }
  std::size_t done = 0;
  const int error = host_.WriteAt(scratch_, held_, out_.data(), out_.size(), &done);
  // Just the bytes that reached the file leave out_. If 60 of 100 are written, held_ grows by 60
  // and the other 40 wait in memory, so nothing is lost or doubled.
  held_ += done;
  out_.erase(0, done);
  // A full disk: the rest waits in memory.
  if (error != 0 || !out_.empty()) memory_only_ = true;
}

void PreviewRenderer::Send() {
  // The run that only learns the refusals has its text thrown away unseen.
  if (what_if_ != nullptr && !what_if_->shown) {
    Drop();
    return;
  }
  std::size_t sent = 0;
  std::string part;
  for (std::uint64_t at = 0; at < held_; at += part.size()) {
    part.resize(static_cast<std::size_t>(std::min<std::uint64_t>(held_ - at, 64 * 1024)));
    std::size_t read = 0;
    // A short read is taken as it is, and the loop advances by the bytes read. Stopping at zero
    // bytes matters, as the position would otherwise never move; out_ is still written after the
    // loop.
    if (host_.ReadAt(scratch_, at, part.data(), part.size(), &read) != 0 || read == 0) break;
    part.resize(read);
    host_.WriteAt(Host::kStandardOutput, Host::kInSequence, part.data(), part.size(), &sent);
  }
  host_.WriteAt(Host::kStandardOutput, Host::kInSequence, out_.data(), out_.size(), &sent);
  Drop();
}

void PreviewRenderer::Drop() {
  out_.clear();
  if (scratch_ >= 0) host_.Close(scratch_);
  scratch_ = -1;
  held_ = 0;
}

void PreviewRenderer::DescribeBase() {
  DosFiles dos(host_);
  std::string directory = ".";
  int failure = 0;
  // An empty path leaves the directory at ".", the current one.
  const bool found = settings_.quickbbs_path.Empty() ||
                     dos.ResolveWithFailure(settings_.quickbbs_path, &directory, &failure) == 0;
  FileStatus directory_status;
  if (!found || host_.Status(directory, &directory_status) != 0 || !directory_status.is_directory) {
    out_ += "\nThe message base: its directory, " + Quoted(settings_.quickbbs_path, utf8_) + ", is not there.\n";
    return;
  }
  out_ += "\nThe message base, in " + ShownName(settings_.quickbbs_path.ToString(), directory, utf8_) + ":\n";
  // How the run uses each: reads it, rewrites it in place (never makes
  // it), writes it (and makes it when it is missing), or locks it for the
  // board's other programs.
  enum class Use { kRead, kRewritten, kWritten, kLocked };
  static constexpr struct {
    const char* name;
    Use use;
  } kFiles[] = {{"MSGHDR.BBS", Use::kRead},     {"MSGTXT.BBS", Use::kRewritten}, {"ECHOMAIL.BBS", Use::kRead},
                {"CONFIG.BBS", Use::kRead},     {"TRAFFIC.BBS", Use::kWritten}, {"ZELPOR.UND", Use::kWritten},
                {kBoardLockFile, Use::kLocked}};
  std::uint64_t listed = 0;
  for (const auto& file : kFiles) {
    std::string line = "  " + std::string(file.name);
    line.resize(16, ' ');
    std::string path;
    FileStatus status;
    int lookup_failure = 0;
    const String80 name = BaseFileName(settings_, file.name);
    if (dos.ResolveWithFailure(name, &path, &lookup_failure) != 0 || host_.Status(path, &status) != 0) {
      line += file.use == Use::kWritten  ? "missing: the run makes it when it needs it"
              : file.use == Use::kLocked ? "missing: the run keeps out its own runs, not the board's other programs"
                                         : "missing";
    } else {
      std::uint64_t size = 0;
      SizeOf(host_, path, &size);
      // Whole entries are counted; a partial one at the end drops out in the division. A missing
      // list leaves the count at 0.
      if (std::strcmp(file.name, "ECHOMAIL.BBS") == 0) listed = size / kEchomailRecordSize;
      line += ShownName(name.ToString(), path, utf8_) + ", " + std::to_string(size) + " bytes";
      line += file.use == Use::kLocked ? ": " + DescribeBoardLock(dos, host_, path, options_.wait_seconds)
                                       : WriteRefusal(host_, path);
    }
    out_ += line + "\n";
  }
  out_ += "  " + std::to_string(listed) + " listed messages\n";
}

// Tells three cases apart: a name that does not resolve, a file already there (its refusal, or how
// it will be written), and a file still to be made.
void PreviewRenderer::DescribeWritten(const char* what, Text name, const char* how) {
  std::string line = "  " + std::string(what);
  line.resize(16, ' ');
  std::string path;
  int failure = 0;
  if (DosNames(host_).ResolveWithFailure(name, &path, &failure) != 0) {
    out_ += line + Quoted(name, utf8_) + ": its directory is not there: the run would stop with 3\n";
    return;
  }
  line += ShownName(name.ToString(), path, utf8_);
  FileStatus status;
  if (host_.Status(path, &status) == 0) {
    const std::string refusal = WriteRefusal(host_, path);
    line += refusal.empty() ? std::string(", ") + how : refusal;
  } else {
    // The result is zero when the file could be made, otherwise an error number that strerror puts
    // into words.
    const int refused = ProbeWrite(host_, path, false);
    line += refused == 0 ? ", made by the run"
                         : std::string(", cannot be made there: ") + std::strerror(refused);
  }
  out_ += line + "\n";
}

// Relies on the counts MessageWritten gathered. The total adds the four rewritten kinds; failed,
// deleted, unmarked and earlier rewritten messages are given apart.
void PreviewRenderer::Summary(OverlayHost& overlay) {
  const int normal = Count(MessageOutcome::kNormalDone);
  const int shifted = Count(MessageOutcome::kNormalShiftedDone);
  const int complex = Count(MessageOutcome::kComplexDone);
  const int complex_shifted = Count(MessageOutcome::kComplexShiftedDone);
  const int before = Count(MessageOutcome::kAlreadyRewritten);
  out_ += "\nIn all: " + std::to_string(normal + shifted + complex + complex_shifted) + " would be rewritten (" +
          std::to_string(normal) + " Normal, " + std::to_string(shifted) + " Normal-Shifted, " +
          std::to_string(complex) + " Complex, " + std::to_string(complex_shifted) + " Complex-Shifted), " +
          std::to_string(Count(MessageOutcome::kProcessingFailed)) + " would fail, " +
          Are(Count(MessageOutcome::kMessageDeleted)) + " deleted, " +
          Are(Count(MessageOutcome::kTearlineNotFound)) + " not marked for export, " + std::to_string(before) +
          " " + (before == 1 ? "was" : "were") + " rewritten before.\n";
  if (command_.mode == RunMode::kReset) out_ += "RESET: every counter in TRAFFIC.BBS would be set to zero.\n";
  if (command_.mode != RunMode::kReport) return;
  std::string written;
  // Points at whichever text holds the report: the overlay's standard output when no file was
  // named, otherwise the bytes written to that file. A file that was not written leaves it empty,
  // which leads to the counters below.
  const std::string* report = &written;
  std::string report_path;
  if (command_.report_file_name.Empty()) {
    report = &overlay.standard_output();
  } else if (DosFiles(host_).Resolve(command_.report_file_name, &report_path) != 0 ||
             !overlay.Written(report_path, &written)) {
    written.clear();
  }
  if (!report->empty()) {
    out_ += "The report it would write to " +
            (command_.report_file_name.Empty() ? std::string("standard output")
                                               : ShownName(command_.report_file_name.ToString(), report_path, utf8_)) +
            ":\n" + Cp437ForPerson(*report, utf8_);
  } else if (!counters_as_they_stand_.empty()) {
    out_ += "A REPORT run tonight would rewrite the listed messages instead (ECHOMAIL.BBS is there) and write "
            "no report. The counters as they stand:\n" +
            Cp437ForPerson(counters_as_they_stand_, utf8_);
  }
}

}  // namespace zelpor
