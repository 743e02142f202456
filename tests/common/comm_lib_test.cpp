#include <gtest/gtest.h>

#include <QLocale>
#include <fstream>

#include "Fixtures.h"
#include "common/CommLib.h"

namespace {

struct LocaleGuard {
  QLocale saved;
  explicit LocaleGuard(const QLocale& use) { QLocale::setDefault(use); }
  ~LocaleGuard() { QLocale::setDefault(saved); }
};

TEST(FormatDuration, Table) {
  const struct {
    std::int32_t seconds;
    const char* text;
  } cases[] = {
      {0, "00:00:00"},       {59, "00:00:59"},   {3725, "01:02:05"},
      {360000, "100:00:00"}, {-65, "-00:01:05"}, {INT32_MIN, "-596523:14:08"},
  };
  for (const auto& c : cases) EXPECT_EQ(qnb::FormatDuration(c.seconds), c.text) << c.seconds;
}

TEST(FormatFileSize, TableWithPoint) {
  LocaleGuard locale(QLocale::c());
  const struct {
    std::int64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0.0 Kb"},           {1000, "1.0 Kb"},
      {2047, "2.0 Kb"},        {2048, " 2 Kb"},
      {50000, "49 Kb"},        {102399, "100 Kb"},
      {102400, "100 Kb"},      {1048575, "1024 Kb"},
      {1048576, "1.00 Mb"},    {5000000, "4.77 Mb"},
      {10485760, "10.0 Mb"},   {104857600, "100 Mb"},
      {1073741823, "1024 Mb"}, {3LL * 1073741824, "3.00 Gb"},
      {-1024, "-1.0 Kb"},
  };
  for (const auto& c : cases) EXPECT_EQ(qnb::FormatFileSize(c.bytes), c.text) << c.bytes;
}

TEST(FormatFileSize, UsesTheLocaleDecimalSeparator) {
  LocaleGuard locale(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(qnb::FormatFileSize(1000), "1,0 Kb");
  EXPECT_EQ(qnb::FormatFileSize(5000000), "4,77 Mb");
  EXPECT_EQ(qnb::FormatFileSize(2048), " 2 Kb");
}

TEST(FileNames, NameWithoutExtAndRemoveExt) {
  const struct {
    const char* path;
    const char* withoutExt;
    const char* removed;
  } cases[] = {
      {"/music/song.mp3", "song", "/music/song"},
      {"/a.b/c", "c", "/a.b/c"},
      {"/x/.profile", "", "/x/"},
      {"/x/archive.tar.gz", "archive.tar", "/x/archive.tar"},
      {"name.", "name", "name."},
      {"name..", "name.", "name"},
      {"plain", "plain", "plain"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qnb::NameWithoutExt(c.path), c.withoutExt) << c.path;
    EXPECT_EQ(qnb::RemoveExt(c.path), c.removed) << c.path;
  }
}

TEST(FileNames, WithTrailingSlash) {
  EXPECT_EQ(qnb::WithTrailingSlash(""), "");
  EXPECT_EQ(qnb::WithTrailingSlash("/tmp"), "/tmp/");
  EXPECT_EQ(qnb::WithTrailingSlash("/tmp/"), "/tmp/");
}

TEST(FileNames, NameAsStoredOnDiskAndSize) {
  qnbtest::TempDir dir;
  const QString folder = QString::fromStdString(dir.path().string()) + "/";
  std::ofstream(dir / "Song.WAV") << "12345";
  std::ofstream(dir / ".hidden") << "";
  std::filesystem::create_directory(dir / "sub");

  EXPECT_EQ(qnb::NameAsStoredOnDisk(folder + "Song.WAV"), folder + "Song.WAV");
  // Another letter case names another file.
  EXPECT_EQ(qnb::NameAsStoredOnDisk(folder + "song.wav"), "");
  EXPECT_EQ(qnb::NameAsStoredOnDisk(folder + ".hidden"), folder + ".hidden");
  EXPECT_EQ(qnb::NameAsStoredOnDisk(folder + "missing.wav"), "");
  EXPECT_EQ(qnb::NameAsStoredOnDisk(folder + "sub"), "");
  EXPECT_EQ(qnb::NameAsStoredOnDisk(folder), "");
}

}  // namespace
