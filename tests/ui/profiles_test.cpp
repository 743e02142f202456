// Profiles in the window: one order by name in the box and the menus (the
// default bold), each entry's settings as its tip, choosing and applying a table of files, a
// damaged file, "Load From...", "Save Profile..." (also into a place that cannot be written), the
// start profile, and the profiles that ship with the program.
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QSlider>
#include <chrono>
#include <fstream>
#include <functional>

#include "PermissionChecks.h"
#include "WindowTestSupport.h"
#include "engine/ProfileFile.h"
#include "ui/MainActions.h"
#include "ui/panels/OptionsPanel.h"
#include "ui/profiles/ProfileChooser.h"
#include "ui/profiles/ProfileFolders.h"
#include "ui/profiles/ProfileTip.h"

namespace qnbtest {
namespace {

using qnb::TComprParams;

QString Q(const fs::path& p) { return QString::fromStdString(p.string()); }

// A last-write time `age` seconds after a point a year ago.
fs::file_time_type Aged(int age) {
  static const fs::file_time_type base =
      fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
  return base + std::chrono::seconds(age);
}

// Writes a profile file with the given text and last-write time.
void WriteProfileFile(const fs::path& file, const std::string& text, int age) {
  std::ofstream(file, std::ios::binary) << text;
  fs::last_write_time(file, Aged(age));
}

QStringList Texts(const QList<QAction*>& actions) {
  QStringList texts;
  for (QAction* a : actions)
    if (!a->isSeparator()) texts << a->text();
  return texts;
}

class ProfilesTest : public WindowTest {
 protected:
  TComprParams EngineSettings() { return window->Engine().CurrentSettings(); }
  QComboBox* Box() { return window->ProfileBox(); }
  QString Format() { return window->findChild<QComboBox*>("FileFormatCombo")->currentText(); }
  // Opens the box's list (which re-reads the folders) and chooses an entry.
  void ChooseInBox(const QString& name) {
    Box()->showPopup();
    Box()->hidePopup();
    const int index = Box()->findText(name);
    ASSERT_GE(index, 0) << name.toStdString();
    Box()->setCurrentIndex(index);
    emit Box()->activated(index);
  }
};

TEST_F(ProfilesTest, BoxAndMenusListTheProfilesInNameOrder) {
  WriteProfileFile(profiles / "b.acp", "FileFormat=1\r\n", 20);
  WriteProfileFile(profiles / "a.acp", "FileFormat=1\r\n", 20);
  WriteProfileFile(profiles / "old.acp", "FileFormat=1\r\n", 10);
  WriteProfileFile(profiles / ".hidden.acp", "FileFormat=1\r\n", 40);
  WriteProfileFile(profiles / "notes.txt", "FileFormat=1\r\n", 5);
  fs::create_directories(profiles / "folder.acp");
  fs::create_directories(userProfiles);
  WriteProfileFile(userProfiles / "Mine.acp", "FileFormat=2\r\n", 30);
  // The user's copy of a name in both folders is the one listed.
  WriteProfileFile(userProfiles / "old.acp", "FileFormat=3\r\n", 50);
  Open();
  const auto expectOneOrder = [&](const QStringList& names) {
    QStringList box;
    for (int i = 0; i < Box()->count(); ++i) box << Box()->itemText(i);
    QStringList lettered = box;  // where a leading dot sorts is the locale's business
    lettered.removeIf([](const QString& n) { return n.startsWith('.'); });
    EXPECT_EQ(lettered, names);
    EXPECT_EQ(box.size(), names.size() + 1);
    EXPECT_EQ(Texts(window->Actions().ProfileMenu->actions()), box);
    QStringList fileMenu = box;
    fileMenu << "Load &From...";
    EXPECT_EQ(Texts(window->Actions().FileProfileMenu->actions()), fileMenu);
  };
  expectOneOrder({"a", "b", "Mine", "old"});
  EXPECT_EQ(window->Profiles().Folders().PathOf("old"), Q(userProfiles / "old.acp"));
  for (QAction* a : window->Profiles().EntryActions()) {
    EXPECT_EQ(a->statusTip(), "Opens this profile");
    EXPECT_FALSE(a->icon().isNull());
  }

  // A profile saved meanwhile appears in its place when a menu opens.
  WriteProfileFile(profiles / "new.acp", "FileFormat=1\r\n", 60);
  emit window->Actions().FileProfileMenu->aboutToShow();
  expectOneOrder({"a", "b", "Mine", "new", "old"});
}

// The shipped profiles: the box shows their names whole, and each entry's
// tip tells its settings.
TEST_F(ProfilesTest, ShippedNamesFitTheBoxAndEachEntryTellsItsSettings) {
  for (const auto& file : fs::directory_iterator(fs::path(QNB_SOURCE_DIR) / "app" / "Profiles"))
    fs::copy_file(file.path(), profiles / file.path().filename());
  WriteProfileFile(profiles / "cut.acp",
                   "FileFormat=1\r\nAudioBitrate=64\r\nAudioChannels=1\r\n"
                   "AudioSampling=22050\r\nTrimB=10000\r\nTrimE=90500\r\n",
                   10);
  Open();
  QComboBox* box = Box();
  ASSERT_GE(box->count(), 8);
  int widest = 0;
  for (int i = 0; i < box->count(); ++i) {
    widest = std::max(widest, box->fontMetrics().horizontalAdvance(box->itemText(i)));
    EXPECT_FALSE(box->itemData(i, Qt::ToolTipRole).toString().isEmpty()) << i;
  }
  EXPECT_GE(box->sizeHint().width(), widest);
  EXPECT_GE(box->width(), widest);
  const int cut = box->findText("cut");
  ASSERT_GE(cut, 0);
  EXPECT_EQ(box->itemData(cut, Qt::ToolTipRole).toString(),
            "MP3, 64 kbit/s, mono, 22050 Hz, cut 0:10 to 1:30.5");
  for (QAction* a : window->Profiles().EntryActions()) {
    if (a->text() == "cut") {
      EXPECT_EQ(a->toolTip(), box->itemData(cut, Qt::ToolTipRole).toString());
    }
  }
}

TEST_F(ProfilesTest, DefaultProfileIsBoldWhileTheStartUsesAProfile) {
  WriteProfileFile(profiles / "Speech.acp", "FileFormat=1\r\nAudioBitrate=64\r\n", 10);
  WriteProfileFile(profiles / "Music.acp", "FileFormat=2\r\nAudioBitrate=160\r\n", 20);
  for (int init : {0, 1, 2}) {
    {
      auto store = qnb::OpenSettingsStore();
      qnb::WriteSetting(store.get(), "InitComprParams", init);
      qnb::WriteSetting(store.get(), "NameDefProfile", "Music");
    }
    Open();
    for (QAction* a : window->Profiles().EntryActions())
      EXPECT_EQ(a->font().bold(), init != 0 && a->text() == "Music") << init;
    // A start with a profile applies it and shows it in the box.
    EXPECT_EQ(Format(), init != 0 ? "OGG" : "Original") << init;
    EXPECT_EQ(Box()->currentText(), init != 0 ? "Music" : "") << init;
    window.reset();
  }
}

struct ApplyCase {
  const char* name;
  const char* text;
  const char* format;
  const char* channels;
  const char* sampling;
  int slider;      // the slider after applying (112 before)
  int engineKbps;  // what the engine gets
  bool cut;
};

TEST_F(ProfilesTest, ChoosingAProfileAppliesItToTheControlsAndTheEngine) {
  const ApplyCase cases[] = {
      // Only the format: bit rate 0 reaches the engine, the slider stays.
      {"aac-only", "FileFormat=3\r\n", "AAC", "Original", "Original", 112, 0, false},
      {"no-format", "AudioBitrate=96\r\n", "MP3", "Original", "Original", 96, 96, false},
      {"lower-case", "fileformat=2\r\naudiobitrate=128\r\naudiochannels=1\r\n", "OGG", "Mono",
       "Original", 128, 128, false},
      {"high-rate", "FileFormat=1\r\nAudioBitrate=320\r\nAudioSampling=44100\r\n", "MP3",
       "Original", "44100", 320, 320, false},
      {"cut", "FileFormat=4\r\nAudioBitrate=64\r\nTrimB=1000\r\nTrimE=5000\r\n", "WMA", "Original",
       "Original", 64, 64, true},
      // The newer formats: FLAC has no bit rate, so the slider stays.
      {"flac", "FileFormat=7\r\nAudioSampling=48000\r\n", "FLAC", "Original", "48000", 64, 0,
       false},
      {"opus", "FileFormat=6\r\nAudioBitrate=24\r\nAudioChannels=1\r\n", "Opus", "Mono", "Original",
       24, 24, false},
      {"m4a", "FileFormat=8\r\nAudioBitrate=160\r\nAudioChannels=2\r\n", "M4A", "Stereo",
       "Original", 160, 160, false},
      // AMR locks the audio controls to its one shape.
      {"amr", "FileFormat=5\r\nAudioBitrate=64\r\nAudioChannels=2\r\n", "AMR", "Mono", "8000", 12,
       64, false},
  };
  int age = 0;
  for (const ApplyCase& c : cases)
    WriteProfileFile(profiles / (std::string(c.name) + ".acp"), c.text, ++age);
  Open();
  auto* slider = window->findChild<QSlider*>("AudioBitrateTrackBar");
  for (const ApplyCase& c : cases) {
    ChooseInBox(c.name);
    EXPECT_EQ(Box()->currentText(), c.name);
    EXPECT_EQ(Format(), c.format) << c.name;
    EXPECT_EQ(window->findChild<QComboBox*>("AudioChannelsCombo")->currentText(), c.channels)
        << c.name;
    EXPECT_EQ(window->findChild<QComboBox*>("AudioSamplingCombo")->currentText(), c.sampling)
        << c.name;
    EXPECT_EQ(slider->value(), c.slider) << c.name;
    EXPECT_EQ(EngineSettings().AudioBitrate, c.engineKbps) << c.name;
    EXPECT_EQ(window->Options().ReadParams().TrimE != 0, c.cut) << c.name;
    EXPECT_EQ(window->Profiles().ChosenParams(), qnb::ParseProfileText(c.text).Params) << c.name;
  }
  // An option change that leaves the chosen profile clears the box.
  ChooseInBox("high-rate");
  window->findChild<QComboBox*>("FileFormatCombo")->setCurrentIndex(qnb::ffOGG);
  EXPECT_EQ(Box()->currentIndex(), -1);
  EXPECT_EQ(EngineSettings().FileFormat, qnb::ffOGG);
  // The menu entries choose by name as the box does.
  for (QAction* a : window->Profiles().EntryActions())
    if (a->text() == "lower-case") a->trigger();
  EXPECT_EQ(Box()->currentText(), "lower-case");
  EXPECT_EQ(Format(), "OGG");
  EXPECT_TRUE(desk.warnings.empty());
}

TEST_F(ProfilesTest, DamagedOrVanishedProfileIsNotApplied) {
  WriteProfileFile(profiles / "damaged.acp", "FileFormat=2\r\nAudioBitrate=fast\r\n", 1);
  WriteProfileFile(profiles / "vanishing.acp", "FileFormat=2\r\n", 2);
  Open();
  const TComprParams before = EngineSettings();
  ChooseInBox("damaged");
  EXPECT_EQ(EngineSettings(), before);
  EXPECT_EQ(Format(), "Original");
  ASSERT_EQ(desk.warnings.size(), 1u);
  EXPECT_TRUE(desk.warnings[0].contains("damaged.acp")) << desk.warnings[0].toStdString();
  EXPECT_TRUE(desk.warnings[0].contains("AudioBitrate=fast")) << desk.warnings[0].toStdString();
  // A menu whose list is out of date: the file is gone, nothing happens.
  QAction* vanishing = nullptr;
  for (QAction* a : window->Profiles().EntryActions())
    if (a->text() == "vanishing") vanishing = a;
  ASSERT_NE(vanishing, nullptr);
  fs::remove(profiles / "vanishing.acp");
  vanishing->trigger();
  EXPECT_EQ(EngineSettings(), before);
  EXPECT_EQ(desk.warnings.size(), 1u);
}

// Only regular files (or links to them) are profiles: a pipe would block
// the reading, a looping or dangling link names nothing.
TEST_F(ProfilesTest, BoxListsRegularFilesOnly) {
  WriteProfileFile(profiles / "plain.acp", "FileFormat=2\r\n", 1);
  ASSERT_EQ(::mkfifo((profiles / "pipe.acp").c_str(), 0644), 0);
  fs::create_symlink("loop.acp", profiles / "loop.acp");
  fs::create_symlink(profiles / "gone", profiles / "dangling.acp");
  fs::create_symlink(profiles / "plain.acp", profiles / "linked.acp");
  fs::create_directory(profiles / "folder.acp");
  Open();
  Box()->showPopup();
  Box()->hidePopup();
  QStringList shown;
  for (int i = 0; i < Box()->count(); ++i) shown << Box()->itemText(i);
  shown.sort();
  EXPECT_EQ(shown, QStringList({"linked", "plain"}));
  EXPECT_EQ(Texts(window->Profiles().EntryActions()).size(), 2);
  EXPECT_TRUE(desk.warnings.empty());
}

// A listed profile that cannot be read when chosen warns, applies nothing
// and leaves the box without a selection.
TEST_F(ProfilesTest, ChoosingAnUnreadableProfileWarnsAndClearsTheBox) {
  const struct {
    const char* what;
    std::function<void(const fs::path&)> spoil;  // after the box listed it
    const char* reason;
  } cases[] = {
      {"damaged", [](const fs::path& file) { WriteProfileFile(file, "AudioBitrate=fast\r\n", 3); },
       "AudioBitrate=fast"},
      {"became a pipe",
       [](const fs::path& file) {
         fs::remove(file);
         ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
       },
       "not a regular file"},
  };
  WriteProfileFile(profiles / "good.acp", "FileFormat=3\r\nAudioBitrate=96\r\n", 1);
  WriteProfileFile(profiles / "spoilt.acp", "FileFormat=2\r\n", 2);
  Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ChooseInBox("good");
    const TComprParams before = EngineSettings();
    desk.warnings.clear();
    Box()->showPopup();
    Box()->hidePopup();
    c.spoil(profiles / "spoilt.acp");
    const int index = Box()->findText("spoilt");
    ASSERT_GE(index, 0);
    Box()->setCurrentIndex(index);
    emit Box()->activated(index);
    EXPECT_EQ(EngineSettings(), before);
    EXPECT_EQ(Box()->currentIndex(), -1);
    ASSERT_EQ(desk.warnings.size(), 1u);
    EXPECT_TRUE(desk.warnings[0].contains("spoilt.acp")) << desk.warnings[0].toStdString();
    EXPECT_TRUE(desk.warnings[0].contains(c.reason)) << desk.warnings[0].toStdString();
    fs::remove(profiles / "spoilt.acp");
    WriteProfileFile(profiles / "spoilt.acp", "FileFormat=2\r\n", 2);
  }
}

TEST_F(ProfilesTest, LoadFromAnyFileAndSaveTheCurrentSettings) {
  WriteProfileFile(profiles / "chosen.acp", "FileFormat=1\r\nAudioBitrate=128\r\n", 1);
  const fs::path elsewhere = dir / "elsewhere.acp";
  WriteProfileFile(elsewhere, "FileFormat=2\r\nAudioBitrate=96\r\n", 2);
  Open();
  ChooseInBox("chosen");
  desk.fileAnswer = Q(elsewhere);
  window->Actions().FileLoadProfileAction->trigger();
  ASSERT_EQ(desk.fileDialogs.size(), 1u);
  const qnb::TFileDialogSpec open = desk.fileDialogs[0];
  EXPECT_FALSE(open.Save);
  EXPECT_EQ(open.Title, "Open Profile...");
  EXPECT_EQ(open.Folder, Q(profiles));
  EXPECT_EQ(open.Filters, (QStringList{"Audio Compression Profiles (*.acp)", "All files (*)"}));
  EXPECT_EQ(Format(), "OGG");
  // The loaded settings differ from the chosen profile's: the box clears.
  EXPECT_EQ(Box()->currentIndex(), -1);
  EXPECT_EQ(window->Profiles().ChosenParams().FileFormat, qnb::ffMP3);

  // Saving writes what the controls show.
  window->findChild<QComboBox*>("AudioChannelsCombo")->setCurrentIndex(qnb::chStereo);
  desk.fileAnswer = Q(profiles / "saved.acp");
  window->Actions().FileSaveProfileAction->trigger();
  ASSERT_EQ(desk.fileDialogs.size(), 2u);
  const qnb::TFileDialogSpec save = desk.fileDialogs[1];
  EXPECT_TRUE(save.Save);
  EXPECT_EQ(save.Title, "Save Profile...");
  EXPECT_EQ(save.DefaultSuffix, "acp");
  EXPECT_EQ(save.Filters, open.Filters);
  const qnb::TProfileRead saved = qnb::ReadProfile((profiles / "saved.acp").string());
  ASSERT_TRUE(saved.Ok) << saved.Error;
  TComprParams expected = window->Options().ReadParams();
  EXPECT_EQ(saved.Params, expected);
  EXPECT_EQ(saved.Params.FileFormat, qnb::ffOGG);
  EXPECT_EQ(saved.Params.AudioChannels, qnb::chStereo);
  EXPECT_EQ(Box()->itemText(Box()->count() - 1), "saved");
  EXPECT_TRUE(desk.warnings.empty());
}

TEST_F(ProfilesTest, ASaveThatFailsWarnsWithTheReason) {
  Open();
  // A path under a regular file cannot be created, by root either.
  const fs::path file = dir / "plain-file";
  std::ofstream(file) << "x";
  desk.fileAnswer = Q(file / "profile.acp");
  window->Actions().FileSaveProfileAction->trigger();
  ASSERT_EQ(desk.warnings.size(), 1u);
  EXPECT_TRUE(desk.warnings[0].startsWith("Cannot save the profile \"" + Q(file / "profile.acp")))
      << desk.warnings[0].toStdString();
  EXPECT_TRUE(desk.warnings[0].contains("cannot create the file"))
      << desk.warnings[0].toStdString();
}

TEST_F(ProfilesTest, ASaveIntoAReadOnlyFolderWarns) {
  Open();
  const fs::path readOnly = dir / "read-only";
  fs::create_directories(readOnly);
  fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);
  const PermissionBitsApply bits;
  if (PermissionBitsApply::CanCreateIn(readOnly)) GTEST_SKIP() << "this user writes anywhere";
  desk.fileAnswer = Q(readOnly / "profile.acp");
  window->Actions().FileSaveProfileAction->trigger();
  ASSERT_EQ(desk.warnings.size(), 1u);
  EXPECT_TRUE(desk.warnings[0].contains("Permission denied")) << desk.warnings[0].toStdString();
  EXPECT_FALSE(fs::exists(readOnly / "profile.acp"));
}

TEST_F(ProfilesTest, UsersProfilesGoToTheirOwnFolderWhenTheProgramsIsMissing) {
  const qnb::TProfileFolders writable(Q(profiles), Q(userProfiles));
  EXPECT_EQ(writable.SaveFolder(), Q(profiles));
  const qnb::TProfileFolders missing(Q(dir / "no-such-folder"), Q(userProfiles));
  EXPECT_EQ(missing.SaveFolder(), Q(userProfiles));
  EXPECT_TRUE(fs::is_directory(userProfiles));
}

TEST_F(ProfilesTest, UsersProfilesGoToTheirOwnFolderWhenTheProgramsIsReadOnly) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into every folder";
  const qnb::TProfileFolders writable(Q(profiles), Q(userProfiles));
  fs::permissions(profiles, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(writable.SaveFolder(), Q(userProfiles));
  fs::permissions(profiles, fs::perms::owner_all);
}

TEST_F(ProfilesTest, MostRecentlyChosenProfileIsTheNextStartsProfile) {
  WriteProfileFile(profiles / "Speech.acp", "FileFormat=1\r\nAudioBitrate=64\r\n", 1);
  WriteProfileFile(profiles / "Music.acp", "FileFormat=2\r\nAudioBitrate=160\r\n", 2);
  qnb::WriteSetting(qnb::OpenSettingsStore().get(), "InitComprParams", 1);
  Open();
  ChooseInBox("Speech");
  window.reset();
  EXPECT_EQ(qnb::ReadSetting(qnb::OpenSettingsStore().get(), "NameDefProfile", ""), "Speech");
  Open();
  EXPECT_EQ(Box()->currentText(), "Speech");
  EXPECT_EQ(EngineSettings().AudioBitrate, 64);
}

TEST_F(ProfilesTest, ShippedFolderBesideTheProgramOrInstalled) {
  TempDir prefix;
  fs::create_directories(prefix / "bin");
  fs::create_directories(prefix / "share" / "quenbrel" / "Profiles");
  const QString bin = Q(prefix / "bin") + "/";
  EXPECT_EQ(qnb::ShippedProfileFolder(bin), Q(prefix / "share" / "quenbrel" / "Profiles"));
  fs::create_directories(prefix / "bin" / "Profiles");
  EXPECT_EQ(qnb::ShippedProfileFolder(bin), bin + "Profiles");
  EXPECT_TRUE(qnb::UserProfileFolder().endsWith("/Profiles"));
}

// The shipped set: each file reads, and applied in the window the controls
// show exactly its settings (so the box keeps it chosen), except that a bit
// rate of 0 (copy the audio) is the engine's alone.
TEST_F(ProfilesTest, ShippedProfilesReadAndApplyAsTheyAre) {
  const fs::path shipped = fs::path(QNB_SOURCE_DIR) / "app" / "Profiles";
  const fs::path built = fs::path(QNB_BINARY_DIR) / "app" / "Profiles";
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(shipped)) files.push_back(entry.path());
  ASSERT_GE(files.size(), 6u);
  int age = 0;
  for (const fs::path& f : files) {
    const qnb::TProfileRead read = qnb::ReadProfile(f.string());
    ASSERT_TRUE(read.Ok) << f << ": " << read.Error;
    EXPECT_EQ(qnb::ProfileText(read.Params), [&] {
      std::ifstream in(f, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
    }()) << f;
    EXPECT_TRUE(fs::exists(built / f.filename())) << "the build copies " << f.filename();
    fs::copy_file(f, profiles / f.filename());
    fs::last_write_time(profiles / f.filename(), Aged(++age));
  }
  Open();
  for (const fs::path& f : files) {
    const QString name = QString::fromStdString(f.stem().string());
    ChooseInBox(name);
    const TComprParams profile = window->Profiles().ChosenParams();
    EXPECT_EQ(EngineSettings(), profile) << f;
    TComprParams shown = window->Options().ReadParams();
    if (profile.AudioBitrate == 0) shown.AudioBitrate = 0;
    EXPECT_EQ(shown, profile) << f;
    // A change of nothing keeps it chosen.
    window->Profiles().SettingsChanged(shown);
    EXPECT_EQ(Box()->currentText(), name);
  }
  EXPECT_TRUE(desk.warnings.empty());
}

}  // namespace
}  // namespace qnbtest

namespace qnb {

// A profile's tip names its loudness choice; a profile that leaves the
// loudness alone keeps the tip it had.
TEST(ProfileTipTest, NamesTheLoudnessChoice) {
  TComprParams p;
  p.FileFormat = ffMP3;
  p.AudioBitrate = 128;
  const QString plain = ProfileTip(p);
  EXPECT_FALSE(plain.contains(QStringLiteral("LUFS")));
  p.Loudness = lmTarget;
  p.LoudnessTarget = -140;
  EXPECT_EQ(ProfileTip(p), plain + QStringLiteral(", normalised to -14.0 LUFS"));
  p.Loudness = lmReplayGain;
  p.LoudnessAlbum = true;
  EXPECT_EQ(ProfileTip(p), plain + QStringLiteral(", ReplayGain tags per album"));
}

}  // namespace qnb
