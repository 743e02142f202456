// The rules that turn dropped names, handed-over lines and program
// arguments into pending files.
#include <gtest/gtest.h>

#include <QDir>
#include <fstream>

#include "Fixtures.h"
#include "ui/PendingFiles.h"

namespace qnbtest {
namespace {

// Turns a filesystem path into a QString through its native string form, for comparison with the
// names the pending list hands back.
QString Q(const fs::path& p) { return QString::fromStdString(p.string()); }

class PendingFilesTest : public ::testing::Test {
 protected:
  // Creates files whose names test decoding: a plus, a space, mixed case and a literal percent
  // sequence; the directory named like a wav file checks that folders are not accepted as files.
  void SetUp() override {
    for (const char* name : {"plain.wav", "a+b.wav", "with space.mp3", "Mixed.OGG", "x%41.wav"})
      std::ofstream(dir / name) << "x";
    fs::create_directories(dir / "folder.wav");
  }

  // Empties the pending list front to back through TakeFirst, returning each name accepted since
  // the last drain.
  QStringList Drain() {
    QStringList names;
    while (!pending.IsEmpty()) names << pending.TakeFirst();
    return names;
  }

  // Gives the callback that AddNames and AddCommandLine receive for warnings; it appends each text
  // to warnings so a test can count them.
  qnb::TPendingFiles::TWarn Warn() {
    return [this](const QString& text) { warnings << text; };
  }

  TempDir dir;
  qnb::TPendingFiles pending;
  QStringList warnings;
};

TEST_F(PendingFilesTest, NamesTable) {
  const QString folder = Q(dir.path());
  // The folder as a fully encoded file address, so a case can append a file name that is itself
  // already encoded.
  const QString fileUrl = QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded);
  const struct {
    QString name;
    QString expected;  // empty: dropped
  } cases[] = {
      {folder + "/plain.wav", folder + "/plain.wav"},
      {folder + "/missing.wav", ""},
      {folder + "/folder.wav", ""},
      {"", ""},
      // "+" in a file: address is a plus, never a space.
      {fileUrl + "/a+b.wav", folder + "/a+b.wav"},
      {fileUrl + "/with%20space.mp3", folder + "/with space.mp3"},
      {fileUrl + "/x%2541.wav", folder + "/x%41.wav"},
      {"file://" + folder + "/Mixed.OGG", folder + "/Mixed.OGG"},
  };
  // Each name is added alone and drained at once, so an accepted name cannot leak into the next
  // case; an empty expectation means nothing may be added. The encoded percent decodes exactly
  // once, so x%2541 yields the file with a literal percent in its name.
  for (const auto& c : cases) {
    pending.AddNames({c.name}, Warn());
    const QStringList got = Drain();
    if (c.expected.isEmpty())
      EXPECT_TRUE(got.isEmpty()) << c.name.toStdString();
    else
      EXPECT_EQ(got, QStringList{c.expected}) << c.name.toStdString();
  }
  // No case in the table, dropped ones included, may raise a warning.
  EXPECT_TRUE(warnings.isEmpty());
}

// However many web addresses a batch holds, one warning says how many,
// in words for this system.
TEST_F(PendingFilesTest, WebAddressesAreDroppedWithOneWarningPerBatch) {
  const struct {
    int addresses;
    const char* counted;  // what the warning says of them
  } cases[] = {
      {1, "the web address \"http://www.halvorix.example/0.mp3\""},
      {2, "2 web addresses (the first: \"http://www.halvorix.example/0.mp3\")"},
      {300, "300 web addresses (the first: \"http://www.halvorix.example/0.mp3\")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.addresses);
    QStringList names;
    for (int i = 0; i < c.addresses; ++i)
      names << QStringLiteral("http://www.halvorix.example/%1.mp3").arg(i);
    // The local file is inserted at index 1, so in every batch it sits among the web addresses and
    // must still be kept; the addresses themselves are never pending.
    names.insert(1, Q(dir / "plain.wav"));
    warnings.clear();
    pending.AddNames(names, Warn());
    EXPECT_EQ(Drain(), QStringList{Q(dir / "plain.wav")});
    ASSERT_EQ(warnings.size(), 1);
    // The text must equal UncachedAddressWarning called with the count and the first address, and
    // contain the counted phrase: a singular form for one, the number and the first address for
    // more.
    EXPECT_EQ(warnings[0], qnb::UncachedAddressWarning(c.addresses, names[0]));
    EXPECT_TRUE(warnings[0].contains(c.counted)) << warnings[0].toStdString();
    EXPECT_FALSE(warnings[0].contains("Windows")) << warnings[0].toStdString();
  }
}

TEST_F(PendingFilesTest, AFolderSearchPassesOverTheDestination) {
  fs::create_directories(dir / "music" / "out");
  std::ofstream(dir / "music" / "song.wav") << "x";
  std::ofstream(dir / "music" / "out" / "qnb_song.wav") << "x";
  // SetLeftOutFolders takes a function returning folder paths whose files are not collected, so
  // out/qnb_song.wav is skipped while song.wav beside it is taken.
  pending.SetLeftOutFolders(
      [&] { return std::vector<std::string>{(dir / "music" / "out").string()}; });
  pending.AddFolder(Q(dir / "music"));
  EXPECT_EQ(Drain(), QStringList{Q(dir / "music" / "song.wav")});
}

TEST_F(PendingFilesTest, MalformedAddressEndsTheBatch) {
  // The malformed percent sequence in the second name stops the batch: the name before it is kept,
  // the name after it is never added, and no warning is given.
  pending.AddNames({Q(dir / "plain.wav"), "file:///tmp/%zz.wav", Q(dir / "a+b.wav")}, Warn());
  EXPECT_EQ(Drain(), QStringList{Q(dir / "plain.wav")});
  EXPECT_TRUE(warnings.isEmpty());
}

TEST_F(PendingFilesTest, CommandLineNamesAreAbsoluteAndExact) {
  const QString previous = QDir::currentPath();
  // Relative names resolve against the current folder, so the test switches into the temporary
  // folder and restores the previous one right after the call.
  ASSERT_TRUE(QDir::setCurrent(Q(dir.path())));
  // mixed.ogg differs in case from the created file and nothing.wav does not exist, so only
  // plain.wav and the already absolute a+b.wav are kept, both as absolute paths.
  pending.AddCommandLine({"plain.wav", "mixed.ogg", "nothing.wav", Q(dir / "a+b.wav")}, Warn());
  QDir::setCurrent(previous);
  const QString folder = QFileInfo(Q(dir.path())).absoluteFilePath();
  // "mixed.ogg" is another file than "Mixed.OGG" on this file system.
  EXPECT_EQ(Drain(), (QStringList{folder + "/plain.wav", folder + "/a+b.wav"}));
}

TEST_F(PendingFilesTest, ArgumentsForAnotherInstanceAreAbsolute) {
  const QString previous = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(Q(dir.path())));
  // Only the plain name is made absolute; the file address and the web address pass through
  // unchanged.
  const QStringList args =
      qnb::AbsoluteArguments({"plain.wav", "file:///x.wav", "http://h.example/a.mp3"});
  QDir::setCurrent(previous);
  EXPECT_EQ(args, (QStringList{QFileInfo(Q(dir / "plain.wav")).absoluteFilePath(), "file:///x.wav",
                               "http://h.example/a.mp3"}));
}

TEST(DroppedUrls, LocalFilesBecomePathsOthersStayAddresses) {
  // A local file address becomes its path with the plus and space kept literal, while a web
  // address stays as its address text.
  EXPECT_EQ(qnb::NamesOfDroppedUrls(
                {QUrl::fromLocalFile("/tmp/a+b c.wav"), QUrl("http://h.example/x.mp3")}),
            (QStringList{"/tmp/a+b c.wav", "http://h.example/x.mp3"}));
}

}  // namespace
}  // namespace qnbtest
