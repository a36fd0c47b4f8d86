// The control-file parser: any bytes as ZELPOR.CTL give settings within
// their capacity, a path ending in a backslash and a log path.
#include <cstddef>
#include <cstdint>

#include "fuzz/scratch.h"
#include "run/control_file.h"

using namespace zelpor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::EmptyScratch();
  fuzz::WriteScratchFile("ZELPOR.CTL", std::string(reinterpret_cast<const char*>(data), size));
  fuzz::HostWithoutTerminal host(fuzz::ScratchDirectory());
  DosFiles dos(host);
  struct : StepMarkers {
    void LightMarker(PanelMarker) override {}
    void ClearMarker(PanelMarker) override {}
  } markers;
  RunSettings settings;
  bool found = false;
  try {
    found = ReadControlFile(dos, settings, markers);
  } catch (const RunStop&) {
    ZELPOR_FUZZ_CHECK(false);  // a readable file never stops the run
  }
  ZELPOR_FUZZ_CHECK(found);
  for (const String80* value : {&settings.quickbbs_path, &settings.logfile_path, &settings.find_string,
                                &settings.replace_string})
    ZELPOR_FUZZ_CHECK(value->Length() <= 80);
  ZELPOR_FUZZ_CHECK(settings.quickbbs_path.Empty() || settings.quickbbs_path.At(settings.quickbbs_path.Length()) == '\\');
  ZELPOR_FUZZ_CHECK(!settings.logfile_path.Empty());
  // Values never keep a line end: lines end there.
  for (const String80* value : {&settings.find_string, &settings.replace_string}) {
    for (int i = 1; i <= value->Length(); ++i) ZELPOR_FUZZ_CHECK(value->At(i) != 13 && value->At(i) != 10 && value->At(i) != 26);
  }
  return 0;
}
