// The media component's conversion log as the program's owners reach it:
// the log file that a failed job's comment points to. The logger itself
// (media/base/FFLog) stays inside the component.
// StartLogFile: call from the thread that sets the program up, before
// conversions start. LogOwnerError: any thread.
#pragma once

#include <string>

namespace qnb {

// Appends every log line of the component and the media libraries to the
// file from now on (the file is created when missing).
void StartLogFile(const std::string& fileName);

// Writes an error of the component's owner to the log, as the component's own are.
void LogOwnerError(const std::string& text);
// An owner's note at the information level (figures a run measured).
void LogOwnerInfo(const std::string& text);

}  // namespace qnb
