// The undo log's reader alone, on any bytes: it answers for the header and
// for every record, never reads past the file, and what it accepts as an
// entry is an entry it would write itself (made again, it reads back the same).
// Most mutations are given checksums that hold, so that they reach the
// checks after the checksums.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>
#include <string>

#include "dos/dos_files.h"
#include "fuzz/scratch.h"
#include "fuzz/undo_seal.h"
#include "journal/undo_log.h"

using namespace zelpor;

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size);

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t max_size,
                                               unsigned int seed) {
  size = LLVMFuzzerMutate(data, size, max_size);
  if (seed % 8 != 0) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    fuzz::SealUndoLog(bytes);
    std::memcpy(data, bytes.data(), size);
  }
  return size;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::EmptyScratch();
  fuzz::WriteScratchFile("ZELPOR.UND", std::string(reinterpret_cast<const char*>(data), size));
  fuzz::HostWithoutTerminal host(fuzz::ScratchDirectory());
  DosFiles dos(host);
  try {
    RecordFile file(dos);
    file.Name(Text("ZELPOR.UND"));
    file.OpenRead(kUndoRecordSize);
    const UndoLogContents contents = ReadUndoLog(file);
    ZELPOR_FUZZ_CHECK(contents.check != HeaderCheck::kGood || size >= kUndoRecordSize);
    if (contents.check != HeaderCheck::kGood) return 0;
    ZELPOR_FUZZ_CHECK(contents.cut || contents.header.entries <= contents.records);
    ZELPOR_FUZZ_CHECK(contents.format == kUndoFormat || contents.format == kWholeEntriesUndoFormat ||
                      contents.format == kLastReleaseUndoFormat);
    ZELPOR_FUZZ_CHECK(contents.header.traffic.length <= kTrafficRecordSize ||
                      contents.header.traffic.length == kNoTrafficFile);
    for (std::uint32_t n = 1; n <= contents.header.entries && n <= 64; ++n) {
      UndoEntry entry;
      if (ReadUndoEntry(file, contents, n, &entry) != EntryCheck::kGood) continue;
      ZELPOR_FUZZ_CHECK(entry.count >= 0 && entry.count <= 2);
      ZELPOR_FUZZ_CHECK(entry.count > 0 || contents.format != kLastReleaseUndoFormat);
      // Written again in this run's format, it reads back the same.
      std::vector<std::uint8_t> bytes;
      AppendUndoEntry(contents.header, n, entry, &bytes);
      UndoEntry again;
      ZELPOR_FUZZ_CHECK(DecodeUndoEntryBytes(contents.header, n, bytes.data(), bytes.size(), &again) ==
                        EntryCheck::kGood);
      ZELPOR_FUZZ_CHECK(again.message_number == entry.message_number && again.count == entry.count &&
                        again.header_record == entry.header_record && again.record[0] == entry.record[0]);
      for (int i = 0; i < entry.count; ++i) {
        ZELPOR_FUZZ_CHECK(std::memcmp(again.before[i].Storage(), entry.before[i].Storage(), kTextRecordSize) == 0);
        ZELPOR_FUZZ_CHECK(std::memcmp(again.after[i].Storage(), entry.after[i].Storage(), kTextRecordSize) == 0);
      }
    }
    file.Close();
  } catch (const RunStop&) {
    // A read of the scratch file cannot fail here; if it does, it stops as a run would.
  }
  return 0;
}
