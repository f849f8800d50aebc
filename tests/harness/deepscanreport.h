// The core of the harness's deepscan command: a deep scan of one volume with chosen file types, as text.
#pragma once

#include <string>
#include <vector>

class IVolumeIO;

namespace harness {

// Runs the scan pass over the volume through the signature-scan reader, with the registered file types whose
// extension is listed selected (every type when the list is empty), and appends to text one line per hit, in the
// order found: extension, first sector, size in bytes, name; then one line per selected type, in registry order:
// extension, hits found, display name. Fields are separated by tabs. False, with a message in error, when an
// extension names no registered type or the pass cannot start. Read errors are reported in notes.
bool DeepScanReport(IVolumeIO* pVolume, const std::vector<std::string>& extensions, std::string& text,
                    std::string& notes, std::string& error);

}  // namespace harness
