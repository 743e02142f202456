#include "ui/settings/ProgramPrefs.h"

#include <QSettings>
#include <QThread>
#include <algorithm>
#include <span>
#include <variant>
#include <vector>

#include "common/Settings.h"
#include "engine/RunOptionKeys.h"
#include "ui/settings/StoredKeys.h"

namespace qnb {

namespace {

// The largest number of digits a padded number may ask for.
constexpr int kMaxNumberDigits = 32;

const TStoredKey<TProgramPrefs> kPrefKeys[] = {
    {"ParamsSaved", &TProgramPrefs::ParamsSaved},
    {"SaveWindowSize", &TProgramPrefs::SaveWindowSize},
    {"SaveWindowPos", &TProgramPrefs::SaveWindowPos},
    {"SaveToolbarsPos", &TProgramPrefs::SaveToolbarsPos},
    {"LargeButtons", &TProgramPrefs::LargeButtons},
    {"ShowTips", &TProgramPrefs::ShowTips},
    {"FlatButtons", &TProgramPrefs::FlatButtons},
    {"HiliteButtons", &TProgramPrefs::HiliteButtons},
    {"EmailMethod", &TProgramPrefs::EmailMethod},
    {"InitComprParams", &TProgramPrefs::InitComprParams},
    {"NameDefProfile", &TProgramPrefs::NameDefProfile},
    {"ComprPriority", &TProgramPrefs::ComprPriority},
    {"ComprDelay", &TProgramPrefs::ComprDelay},
    {"WarnToSave", &TProgramPrefs::WarnToSave},
    {"AutoComprOnAccept", &TProgramPrefs::AutoComprOnAccept},
    {"InitWindowSize", &TProgramPrefs::InitWindowSize},
    {"CloseAfterSaving", &TProgramPrefs::CloseAfterSaving},
};

// The stored run choices, written after the values above. Numbers are held
// to their range after reading rather than refused.
std::span<const TStoredKey<TRunOptions>> RunKeys() {
  static const std::vector<TStoredKey<TRunOptions>> keys = [] {
    std::vector<TStoredKey<TRunOptions>> out;
    for (const TRunOptionKey& row : RunOptionKeys()) {
      if (row.StoredKey)
        std::visit([&](auto member) { out.push_back({row.StoredKey, member}); }, row.Member);
    }
    return out;
  }();
  return keys;
}

const TStoredKey<TBatchProcOptions> kNamingKeys[] = {
    {"BatchDestFolder", &TBatchProcOptions::DestFolder},
    {"BatchDestFoldersList", &TBatchProcOptions::DestFolderList},
    {"BatchProfile", &TBatchProcOptions::Profile},
    {"BatchFNContOrig", &TBatchProcOptions::KeepSourceName},
    {"BatchFNPrefType", &TBatchProcOptions::PrefixType},
    {"BatchFNSufType", &TBatchProcOptions::SuffixType},
    {"BatchFNPrefix", &TBatchProcOptions::PrefixText},
    {"BatchFNSuffix", &TBatchProcOptions::SuffixText},
    {"BatchFNPrefInitN", &TBatchProcOptions::PrefixStartNumber},
    {"BatchFNSufInitN", &TBatchProcOptions::SuffixStartNumber},
    {"BatchFNLeadZeroes", &TBatchProcOptions::LeadingZeros},
    {"BatchFNLeadZeroesN", &TBatchProcOptions::NumberDigits, 0, kMaxNumberDigits},
    {"BatchUIMode", &TBatchProcOptions::UIMode},
    {"BatchFNFromTags", &TBatchProcOptions::NameFromTags},
    {"BatchFNPattern", &TBatchProcOptions::NamePattern},
};

}  // namespace

int ProcessorCores() { return std::max(1, QThread::idealThreadCount()); }

TRunOptions WindowRunDefaults() {
  TRunOptions options;
  options.ParallelTasks = ProcessorCores();
  options.CheckResults = true;
  options.NumbersCountByJob = true;
  return options;
}

TProgramPrefs ReadProgramPrefs(const QSettings* store) {
  TProgramPrefs p;
  ReadStoredKeys<TProgramPrefs>(store, kPrefKeys, p);
  ReadStoredKeys<TRunOptions>(store, RunKeys(), p.Run);
  p.NameDefProfile = p.NameDefProfile.left(kMaxProfileNameChars);
  p.Run = RunOptionsFrom(p);
  return p;
}

void WriteProgramPrefs(QSettings* store, const TProgramPrefs& prefs) {
  TProgramPrefs p = prefs;
  p.ParamsSaved = true;
  p.NameDefProfile = p.NameDefProfile.left(kMaxProfileNameChars);
  WriteStoredKeys<TProgramPrefs>(store, kPrefKeys, p);
  WriteStoredKeys<TRunOptions>(store, RunKeys(), p.Run);
}

TRunOptions RunOptionsFrom(const TProgramPrefs& p) {
  TRunOptions options = HeldToRanges(p.Run);
  options.ParallelTasks = std::min(options.ParallelTasks, ProcessorCores());
  return options;
}

TBatchProcOptions ReadNamingOptions(const QSettings* store) {
  TBatchProcOptions o;
  ReadStoredKeys<TBatchProcOptions>(store, kNamingKeys, o);
  // Older versions kept two flags instead of the mode.
  if (!store || !store->contains(QStringLiteral("BatchUIMode"))) {
    if (ReadSetting(store, QStringLiteral("BatchMinWnd"), false))
      o.UIMode = 2;
    else
      o.UIMode = ReadSetting(store, QStringLiteral("BatchFGProcess"), true) ? 0 : 1;
  }
  return o;
}

void WriteNamingOptions(QSettings* store, const TBatchProcOptions& o) {
  WriteStoredKeys<TBatchProcOptions>(store, kNamingKeys, o);
}

}  // namespace qnb
