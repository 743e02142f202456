#include "media/loader/FFLoad.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <fstream>

#include "Fixtures.h"
#include "media/loader/FFApi.h"

using namespace qnb;
using namespace qnbtest;

namespace {

// Where the dynamic linker finds a library by its name.
std::string SystemPath(const std::string& soname) {
  void* h = dlopen(soname.c_str(), RTLD_NOW);
  if (!h) return {};
  link_map* map = nullptr;
  dlinfo(h, RTLD_DI_LINKMAP, &map);
  std::string path = map ? map->l_name : "";
  dlclose(h);
  return path;
}

void WriteText(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

// Works on the process-wide loader (the slots are process-wide too) and puts
// it back into its ordinary state afterwards.
class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FFLoader().UnloadSet(AllLibraries);
    folder = dir / "ZVKLib";
    fs::create_directories(folder);
    FFLoader().SetLibraryFolder(folder.string());
  }
  void TearDown() override {
    FFLoader().UnloadSet(AllLibraries);
    for (int i = 0; i < LibraryCount; ++i) FFLoader().SetLibraryFileName(TLibraryIndex(i), "");
    FFLoader().SetLibraryFolder(DefaultLibraryFolder());
  }
  void LinkSystemLibraries(TLibrarySet set) {
    for (int i = 0; i < LibraryCount; ++i) {
      if (!(set & (1u << i))) continue;
      const std::string name = FFLoader().LibraryFileName(TLibraryIndex(i));
      const std::string target = SystemPath(name);
      ASSERT_FALSE(target.empty()) << name;
      fs::create_symlink(target, folder / name);
    }
  }
  TempDir dir;
  fs::path folder;
};

}  // namespace

TEST(LibraryFileName, DerivedFromHeaderMajors) {
  TFFLoader& loader = FFLoader();
  EXPECT_EQ(loader.LibraryFileName(liAVCodec),
            "libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR));
  EXPECT_EQ(loader.LibraryFileName(liSWResample),
            "libswresample.so." + std::to_string(LIBSWRESAMPLE_VERSION_MAJOR));
  loader.SetLibraryFileName(liAVUtil, "/opt/x/libavutil-test.so");
  EXPECT_EQ(loader.LibraryFileName(liAVUtil), "/opt/x/libavutil-test.so");
  loader.SetLibraryFileName(liAVUtil, "");
  EXPECT_EQ(DefaultLibraryFolder().substr(DefaultLibraryFolder().size() - 7), "/ZVKLib");
}

TEST_F(LoaderTest, FolderCopiesWinAndLoadingAgainTouchesNothing) {
  LinkSystemLibraries(EncoderLibraries);
  ASSERT_TRUE(FFLoader().LoadSet(EncoderLibraries)) << FFLoader().LastLoadError();
  for (int i = 0; i < LibraryCount; ++i) {
    const auto idx = TLibraryIndex(i);
    if (EncoderLibraries & LibraryBit(idx))
      EXPECT_EQ(FFLoader().LoadedPath(idx), (folder / FFLoader().LibraryFileName(idx)).string());
  }
  EXPECT_EQ(ff::avformat_version() >> 16, unsigned(LIBAVFORMAT_VERSION_MAJOR));

  fs::remove_all(folder);  // a second load must not look at the files again
  EXPECT_TRUE(FFLoader().LoadSet(EncoderLibraries)) << FFLoader().LastLoadError();
  EXPECT_TRUE(FFLoader().AllLoaded(EncoderLibraries));
}

TEST_F(LoaderTest, FailingLibraryNamesItsFileAndUnloadsTheSet) {
  struct Case {
    const char* what;
    std::string fileName;  // replaces avfilter's name when not empty
    bool corruptCopy;
  } cases[] = {{"broken copy in the folder", "", true},
               {"name found nowhere", "libqnb-absent.so.8", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder);
    fs::create_directories(folder);
    LinkSystemLibraries(LibraryBit(liAVCodec) | LibraryBit(liAVDevice));
    FFLoader().SetLibraryFileName(liAVFilter, c.fileName);
    const std::string name = FFLoader().LibraryFileName(liAVFilter);
    if (c.corruptCopy) WriteText(folder / name, "garbage");

    EXPECT_FALSE(FFLoader().LoadSet(EncoderLibraries));
    const std::string expected = "Load library " + (folder / name).string() + " error: ";
    EXPECT_EQ(FFLoader().LastLoadError().substr(0, expected.size()), expected)
        << FFLoader().LastLoadError();
    EXPECT_GT(FFLoader().LastLoadError().size(), expected.size());  // the system's message
    EXPECT_FALSE(FFLoader().IsLoaded(liAVCodec));
    EXPECT_FALSE(FFLoader().IsLoaded(liAVDevice));
    EXPECT_EQ(ff::avcodec_version, nullptr);
  }
}

TEST_F(LoaderTest, MissingRequiredFunctionFailsTheBinding) {
  if (!HaveProgram("cc")) GTEST_SKIP() << "no C compiler";
  const std::string name = FFLoader().LibraryFileName(liSWScale);
  WriteText(dir / "fake.c", "unsigned swscale_version(void) { return 1; }\n");
  ASSERT_EQ(RunCommand("cc -shared -fPIC -o '" + (folder / name).string() + "' '" +
                       (dir / "fake.c").string() + "'"),
            0);
  EXPECT_FALSE(FFLoader().LoadOne(liSWScale));
  const std::string expected = "Load function sws_get_class@" + name + " error: ";
  EXPECT_EQ(FFLoader().LastLoadError().substr(0, expected.size()), expected)
      << FFLoader().LastLoadError();
  EXPECT_NE(FFLoader().LastLoadError().find("sws_get_class"), std::string::npos);
  EXPECT_FALSE(FFLoader().IsLoaded(liSWScale));
  EXPECT_EQ(ff::swscale_version, nullptr);
}

TEST(LibraryVersion, OnlyTheMajorVersionBuiltAgainstIsTaken) {
  const auto version = [](unsigned major, unsigned minor, unsigned micro) {
    return major << 16 | minor << 8 | micro;
  };
  const unsigned built = LIBAVCODEC_VERSION_MAJOR;
  EXPECT_EQ(LibraryVersionMismatch(liAVCodec, "libavcodec.so.x", version(built, 37, 100)), "");
  EXPECT_EQ(LibraryVersionMismatch(liAVCodec, "libavcodec.so.x", version(built, 0, 0)), "");
  for (const unsigned other : {built - 1, built + 1, 0u}) {
    SCOPED_TRACE(other);
    const std::string text =
        LibraryVersionMismatch(liAVCodec, "libavcodec.so.x", version(other, 3, 100));
    EXPECT_EQ(text, "Library libavcodec.so.x is avcodec version " + std::to_string(other) +
                        ".3.100; this program was built for version " + std::to_string(built) +
                        ".x of avcodec and cannot use another one.");
  }
  EXPECT_NE(
      LibraryVersionMismatch(liSWResample, "f", version(LIBSWRESAMPLE_VERSION_MAJOR + 1, 0, 0)),
      "");
}

// A library with every function the loader binds, but of the next series:
// refused with the reason, nothing of it bound.
TEST_F(LoaderTest, LibraryOfAnotherSeriesIsRefusedAtBinding) {
  if (!HaveProgram("cc")) GTEST_SKIP() << "no C compiler";
  const std::string name = FFLoader().LibraryFileName(liAVDevice);
  const unsigned next = (LIBAVDEVICE_VERSION_MAJOR + 1) << 16 | 1 << 8 | 100;
  WriteText(dir / "fake.c",
            "void avdevice_register_all(void) {}\n"
            "unsigned avdevice_version(void) { return " +
                std::to_string(next) + "u; }\n");
  ASSERT_EQ(RunCommand("cc -shared -fPIC -o '" + (folder / name).string() + "' '" +
                       (dir / "fake.c").string() + "'"),
            0);
  EXPECT_FALSE(FFLoader().LoadOne(liAVDevice));
  EXPECT_EQ(FFLoader().LastLoadError(), LibraryVersionMismatch(liAVDevice, name, next));
  EXPECT_NE(FFLoader().LastLoadError().find("avdevice version " +
                                            std::to_string(LIBAVDEVICE_VERSION_MAJOR + 1)),
            std::string::npos);
  EXPECT_FALSE(FFLoader().IsLoaded(liAVDevice));
  EXPECT_EQ(ff::avdevice_version, nullptr);
  EXPECT_EQ(ff::avdevice_register_all, nullptr);
}

TEST_F(LoaderTest, CheckLoadedNamesTheFirstMissingLibrary) {
  try {
    FFLoader().CheckLoaded(DecoderLibraries);
    FAIL() << "no error";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Library avcodec not loaded.");
  }
  FFLoader().SetLibraryFolder("");
  ASSERT_TRUE(FFLoader().LoadSet(DecoderLibraries)) << FFLoader().LastLoadError();
  EXPECT_NO_THROW(FFLoader().CheckLoaded(DecoderLibraries));
  try {
    FFLoader().CheckLoaded(AllLibraries);
    FAIL() << "no error";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Library avdevice not loaded.");
  }
}
