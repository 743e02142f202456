// The program preferences and the naming options as the settings store
// keeps them: every value's name, type and default, read with defaults and
// written back in one fixed order. Plain values and functions over a store;
// the caller guarantees that no other thread uses the store at the time.
#pragma once

#include <QString>

#include "engine/BatchProcOptions.h"
#include "engine/EngineSnapshot.h"
#include "engine/RunOptions.h"

class QSettings;

namespace qnb {

// InitComprParams values: the settings a start begins with.
enum TInitParams {
  ipDefaults = 0,     // the built-in defaults
  ipLastProfile = 1,  // the profile chosen most recently
  ipNamedProfile = 2  // the profile named by NameDefProfile
};

// ComprPriority values.
enum TEnginePriority { epLowest = 0, epLower = 1, epNormal = 2, epHigher = 3, epHighest = 4 };

inline constexpr int kMaxProfileNameChars = 64;

// The number of processor cores the system reports (at least 1): the most
// conversions at once, and their default number.
int ProcessorCores();

// The window's runs before the user chooses otherwise: one conversion per
// core, every result checked, numbers in names counting up by job.
TRunOptions WindowRunDefaults();

struct TProgramPrefs {
  bool ParamsSaved = false;  // false until the first exit: the window opens at its design place
  bool SaveWindowSize = true;
  bool SaveWindowPos = true;
  bool SaveToolbarsPos = true;
  bool LargeButtons = true;
  bool ShowTips = true;
  bool FlatButtons = true;  // true: buttons with a border ("&Flat Buttons" unchecked)
  bool HiliteButtons = true;
  int EmailMethod = 0;
  int InitComprParams = ipDefaults;
  QString NameDefProfile;  // profile name without folder and extension
  int ComprPriority = epNormal;
  int ComprDelay = 1500;  // ms
  // Kept and written back; nothing depends on them.
  bool WarnToSave = true;
  bool AutoComprOnAccept = false;
  int InitWindowSize = 0;
  bool CloseAfterSaving = false;
  // How runs go, as the "Conversions" group of the Preferences dialog sets
  // them; each stored choice under its key of RunOptionKeys().
  TRunOptions Run = WindowRunDefaults();

  bool operator==(const TProgramPrefs&) const = default;
};

// Missing or malformed values give their defaults; NameDefProfile is cut to
// 64 characters, the conversions at once held to 1..cores.
TProgramPrefs ReadProgramPrefs(const QSettings* store);
// Writes every value; ParamsSaved always as true.
void WriteProgramPrefs(QSettings* store, const TProgramPrefs& prefs);

// The run options the window's runs use: the preferences' choices, the
// conversions at once held to 1..cores.
TRunOptions RunOptionsFrom(const TProgramPrefs& prefs);

// The naming options. Without "BatchUIMode" the interface mode comes from
// the older "BatchMinWnd" (2 when set) and "BatchFGProcess" (0 when set,
// else 1). A type or mode outside 0..255, or a digit count outside 0..32,
// gives its default.
TBatchProcOptions ReadNamingOptions(const QSettings* store);
// Writes every value, in the stored order; only "BatchUIMode" of the modes.
void WriteNamingOptions(QSettings* store, const TBatchProcOptions& options);

}  // namespace qnb
