#include "ui/settings/ProgramPrefs.h"

#include <QSettings>
#include <QThread>
#include <algorithm>

#include "common/Settings.h"

namespace qnb {

namespace {

// The largest number of digits a padded number may ask for.
constexpr int kMaxNumberDigits = 32;

QString S(const char* name) { return QString::fromLatin1(name); }

int ReadInRange(const QSettings* store, const char* name, int def, int low, int high) {
  const int value = ReadSetting(store, S(name), def);
  return value >= low && value <= high ? value : def;
}

std::string ReadText(const QSettings* store, const char* name, const std::string& def) {
  return ReadSetting(store, S(name), QString::fromStdString(def)).toStdString();
}

void WriteText(QSettings* store, const char* name, const std::string& value) {
  WriteSetting(store, S(name), QString::fromStdString(value));
}

std::uint8_t ReadUIMode(const QSettings* store, std::uint8_t def) {
  if (store && store->contains(S("BatchUIMode")))
    return std::uint8_t(ReadInRange(store, "BatchUIMode", def, 0, 255));
  // Older versions kept two flags instead.
  if (ReadSetting(store, S("BatchMinWnd"), false)) return 2;
  return ReadSetting(store, S("BatchFGProcess"), true) ? 0 : 1;
}

// The run preferences, kept apart from the older values.
void ReadRunPrefs(const QSettings* store, TProgramPrefs& p) {
  const TProgramPrefs d;
  p.ParallelJobs =
      std::clamp(ReadSetting(store, S("ParallelJobs"), d.ParallelJobs), 1, ProcessorCores());
  p.CheckResults = ReadSetting(store, S("CheckResults"), d.CheckResults);
  p.KeepSmallerOnly = ReadSetting(store, S("KeepSmallerOnly"), d.KeepSmallerOnly);
  p.SkipExisting = ReadSetting(store, S("SkipExisting"), d.SkipExisting);
}

void WriteRunPrefs(QSettings* store, const TProgramPrefs& p) {
  WriteSetting(store, S("ParallelJobs"), p.ParallelJobs);
  WriteSetting(store, S("CheckResults"), p.CheckResults);
  WriteSetting(store, S("KeepSmallerOnly"), p.KeepSmallerOnly);
  WriteSetting(store, S("SkipExisting"), p.SkipExisting);
}

}  // namespace

int ProcessorCores() { return std::max(1, QThread::idealThreadCount()); }

TProgramPrefs ReadProgramPrefs(const QSettings* store) {
  const TProgramPrefs d;
  TProgramPrefs p;
  p.ParamsSaved = ReadSetting(store, S("ParamsSaved"), d.ParamsSaved);
  p.SaveWindowSize = ReadSetting(store, S("SaveWindowSize"), d.SaveWindowSize);
  p.SaveWindowPos = ReadSetting(store, S("SaveWindowPos"), d.SaveWindowPos);
  p.SaveToolbarsPos = ReadSetting(store, S("SaveToolbarsPos"), d.SaveToolbarsPos);
  p.LargeButtons = ReadSetting(store, S("LargeButtons"), d.LargeButtons);
  p.ShowTips = ReadSetting(store, S("ShowTips"), d.ShowTips);
  p.FlatButtons = ReadSetting(store, S("FlatButtons"), d.FlatButtons);
  p.HiliteButtons = ReadSetting(store, S("HiliteButtons"), d.HiliteButtons);
  p.EmailMethod = ReadSetting(store, S("EmailMethod"), d.EmailMethod);
  p.InitComprParams = ReadSetting(store, S("InitComprParams"), d.InitComprParams);
  p.NameDefProfile =
      ReadSetting(store, S("NameDefProfile"), d.NameDefProfile).left(kMaxProfileNameChars);
  p.ComprPriority = ReadSetting(store, S("ComprPriority"), d.ComprPriority);
  p.ComprDelay = ReadSetting(store, S("ComprDelay"), d.ComprDelay);
  p.WarnToSave = ReadSetting(store, S("WarnToSave"), d.WarnToSave);
  p.AutoComprOnAccept = ReadSetting(store, S("AutoComprOnAccept"), d.AutoComprOnAccept);
  p.InitWindowSize = ReadSetting(store, S("InitWindowSize"), d.InitWindowSize);
  p.CloseAfterSaving = ReadSetting(store, S("CloseAfterSaving"), d.CloseAfterSaving);
  ReadRunPrefs(store, p);
  return p;
}

void WriteProgramPrefs(QSettings* store, const TProgramPrefs& p) {
  WriteSetting(store, S("ParamsSaved"), true);
  WriteSetting(store, S("SaveWindowSize"), p.SaveWindowSize);
  WriteSetting(store, S("SaveWindowPos"), p.SaveWindowPos);
  WriteSetting(store, S("SaveToolbarsPos"), p.SaveToolbarsPos);
  WriteSetting(store, S("LargeButtons"), p.LargeButtons);
  WriteSetting(store, S("ShowTips"), p.ShowTips);
  WriteSetting(store, S("FlatButtons"), p.FlatButtons);
  WriteSetting(store, S("HiliteButtons"), p.HiliteButtons);
  WriteSetting(store, S("EmailMethod"), p.EmailMethod);
  WriteSetting(store, S("InitComprParams"), p.InitComprParams);
  WriteSetting(store, S("NameDefProfile"), p.NameDefProfile.left(kMaxProfileNameChars));
  WriteSetting(store, S("ComprPriority"), p.ComprPriority);
  WriteSetting(store, S("ComprDelay"), p.ComprDelay);
  WriteSetting(store, S("WarnToSave"), p.WarnToSave);
  WriteSetting(store, S("AutoComprOnAccept"), p.AutoComprOnAccept);
  WriteSetting(store, S("InitWindowSize"), p.InitWindowSize);
  WriteSetting(store, S("CloseAfterSaving"), p.CloseAfterSaving);
  WriteRunPrefs(store, p);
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
  const TBatchProcOptions d;
  TBatchProcOptions o;
  o.DestFolder = ReadText(store, "BatchDestFolder", d.DestFolder);
  o.DestFolderList = ReadText(store, "BatchDestFoldersList", d.DestFolderList);
  o.Profile = ReadText(store, "BatchProfile", d.Profile);
  o.KeepSourceName = ReadSetting(store, S("BatchFNContOrig"), d.KeepSourceName);
  o.PrefixType = std::uint8_t(ReadInRange(store, "BatchFNPrefType", d.PrefixType, 0, 255));
  o.SuffixType = std::uint8_t(ReadInRange(store, "BatchFNSufType", d.SuffixType, 0, 255));
  o.PrefixText = ReadText(store, "BatchFNPrefix", d.PrefixText);
  o.SuffixText = ReadText(store, "BatchFNSuffix", d.SuffixText);
  o.PrefixStartNumber = ReadSetting(store, S("BatchFNPrefInitN"), int(d.PrefixStartNumber));
  o.SuffixStartNumber = ReadSetting(store, S("BatchFNSufInitN"), int(d.SuffixStartNumber));
  o.LeadingZeros = ReadSetting(store, S("BatchFNLeadZeroes"), d.LeadingZeros);
  o.NumberDigits = ReadInRange(store, "BatchFNLeadZeroesN", d.NumberDigits, 0, kMaxNumberDigits);
  o.UIMode = ReadUIMode(store, d.UIMode);
  o.NameFromTags = ReadSetting(store, S("BatchFNFromTags"), d.NameFromTags);
  o.NamePattern = ReadText(store, "BatchFNPattern", d.NamePattern);
  return o;
}

void WriteNamingOptions(QSettings* store, const TBatchProcOptions& o) {
  WriteText(store, "BatchDestFolder", o.DestFolder);
  WriteText(store, "BatchDestFoldersList", o.DestFolderList);
  WriteText(store, "BatchProfile", o.Profile);
  WriteSetting(store, S("BatchFNContOrig"), o.KeepSourceName);
  WriteSetting(store, S("BatchFNPrefType"), int(o.PrefixType));
  WriteSetting(store, S("BatchFNSufType"), int(o.SuffixType));
  WriteText(store, "BatchFNPrefix", o.PrefixText);
  WriteText(store, "BatchFNSuffix", o.SuffixText);
  WriteSetting(store, S("BatchFNPrefInitN"), int(o.PrefixStartNumber));
  WriteSetting(store, S("BatchFNSufInitN"), int(o.SuffixStartNumber));
  WriteSetting(store, S("BatchFNLeadZeroes"), o.LeadingZeros);
  WriteSetting(store, S("BatchFNLeadZeroesN"), int(o.NumberDigits));
  WriteSetting(store, S("BatchUIMode"), int(o.UIMode));
  WriteSetting(store, S("BatchFNFromTags"), o.NameFromTags);
  WriteText(store, "BatchFNPattern", o.NamePattern);
}

}  // namespace qnb
