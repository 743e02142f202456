#include "ui/settings/ProgramPrefs.h"

#include <QSettings>
#include <QThread>
#include <algorithm>

#include "common/Settings.h"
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
    // The run preferences, kept apart from the older values.
    {"ParallelJobs", &TProgramPrefs::ParallelJobs},
    {"CheckResults", &TProgramPrefs::CheckResults},
    {"KeepSmallerOnly", &TProgramPrefs::KeepSmallerOnly},
    {"SkipExisting", &TProgramPrefs::SkipExisting},
};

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

TProgramPrefs ReadProgramPrefs(const QSettings* store) {
  TProgramPrefs p;
  ReadStoredKeys<TProgramPrefs>(store, kPrefKeys, p);
  p.NameDefProfile = p.NameDefProfile.left(kMaxProfileNameChars);
  p.ParallelJobs = std::clamp(p.ParallelJobs, 1, ProcessorCores());
  return p;
}

void WriteProgramPrefs(QSettings* store, const TProgramPrefs& prefs) {
  TProgramPrefs p = prefs;
  p.ParamsSaved = true;
  p.NameDefProfile = p.NameDefProfile.left(kMaxProfileNameChars);
  WriteStoredKeys<TProgramPrefs>(store, kPrefKeys, p);
}

TRunOptions RunOptionsFrom(const TProgramPrefs& p) {
  TRunOptions options;
  options.ParallelTasks = std::clamp(p.ParallelJobs, 1, ProcessorCores());
  options.NumbersCountByJob = true;
  options.CheckResults = p.CheckResults;
  options.KeepOnlySmaller = p.KeepSmallerOnly;
  options.SkipExisting = p.SkipExisting;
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
