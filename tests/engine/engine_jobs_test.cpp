#include <thread>

#include "EngineFixture.h"
#include "common/AsciiText.h"
#include "engine/ResultFiles.h"
#include "engine/SourceTypes.h"

using namespace qnb;
using qnbtest::EngineTest;

TEST(EngineFiles, AcceptedExtensions) {
  const char* accepted[] = {
      ".3GP", ".3GPP", ".3G2", ".3GP2", ".ASF",  ".AVI",  ".AVM", ".AVS",  ".DAT",  ".FLV", ".F4V",
      ".MKV", ".MOV",  ".MP4", ".M4V",  ".MP4V", ".MPEG", ".MPG", ".DIVX", ".XVID", ".DVX", ".MJP",
      ".NSV", ".OGM",  ".RM",  ".RMVB", ".TP",   ".TS",   ".VOB", ".WMV",  ".WEBM", ".VP6", ".VP7",
      ".MP3", ".WMA",  ".OGG", ".M4A",  ".WAV",  ".AAC",  ".AMR", ".FLAC", ".MP4A", ".OPUS"};
  ASSERT_EQ(std::size(accepted), 43u);
  for (const char* ext : accepted) {
    const std::string lower = AsciiLower(ext);
    EXPECT_TRUE(IsAcceptedSource(std::string("/m/a") + ext)) << ext;
    EXPECT_TRUE(IsAcceptedSource("/m/a" + lower)) << lower;
  }
  for (const char* name : {"/m/a.txt", "/m/noext", "/m.mp3/noext", "/m/a.mp3.txt", "/m/a.m4",
                           "/m/a.", "", "/m/a.wavx"})
    EXPECT_FALSE(IsAcceptedSource(name)) << name;
  EXPECT_TRUE(IsAcceptedSource("/m/A.M4a"));
  EXPECT_TRUE(IsAcceptedSource("relative.Flac"));
}

TEST(EngineFiles, FileSizeOf) {
  qnbtest::TempDir dir;
  EXPECT_EQ(FileSizeOf(""), 0);
  EXPECT_EQ(FileSizeOf((dir / "missing").string()), 0);
  EXPECT_EQ(FileSizeOf(dir.path().string()), 0);  // a folder has no file size
  std::ofstream((dir / "f").string()) << "12345";
  EXPECT_EQ(FileSizeOf((dir / "f").string()), 5);
}

TEST_F(EngineTest, CreationLoadsLibrariesAndSetsTheProgressInterval) {
  EXPECT_EQ(fake->LibraryFolder(), "/opt/quenbrel/ZVKLib");
  EXPECT_EQ(fake->ProgressInterval(), 100);
  const TEngineSnapshot s = View();
  EXPECT_EQ(s.RunState, jsNone);
  EXPECT_EQ(s.SelectedIndex, -1);
  EXPECT_FALSE(s.Running);
  EXPECT_FALSE(s.Paused);
}

TEST_F(EngineTest, AddFileIgnoresDuplicatesButNotOtherLetterCase) {
  const std::string a = Src("song.mp3");
  const std::string b = Src("Song.mp3");
  for (const auto& name : {a, b})
    fake->probe.files[name] = {"mp3", 1000, 1000000, {128000, 2, 44100, "mp3float(MP3)", 0}, {}};
  engine->AddFile(a);
  engine->AddFile(a);
  engine->AddFile(b);
  engine->AddFile(Src("notes.txt"));
  engine->AddFile(Src("noext"));
  ASSERT_EQ(View().Jobs.size(), 2u);
  EXPECT_EQ(Job(0).SourceFile, a);
  EXPECT_EQ(Job(1).SourceFile, b);
  EXPECT_EQ(Job(0).State, jsOpen);
}

TEST_F(EngineTest, FirstAddedJobIsSelectedAndLaterOnesDoNotMoveTheSelection) {
  engine->AddFile(Src("a.wav"));
  EXPECT_EQ(View().SelectedIndex, 0);
  EXPECT_TRUE(engine->TakeNotifications().StateChanged);
  engine->AddFile(Src("b.wav"));
  engine->AddFile(Src("c.wav"));
  EXPECT_EQ(View().SelectedIndex, 0);
  EXPECT_EQ(View().Jobs.size(), 3u);
}

// Adding many files at once probes them side by side and lists them as
// adding them one by one would: in order, each once, accepted ones only,
// the first of a fresh engine selected.
TEST_F(EngineTest, AddFilesListsWhatAddFileWouldInTheSameOrder) {
  std::vector<std::string> paths;
  for (int i = 0; i < 40; ++i) {
    const std::string path = Src("s" + std::to_string(100 + i) + ".mp3");
    fake->probe.files[path] = {
        "mp3", 1000 + i, 1000000, {128000, 2, 44100, "mp3float(MP3)", 0}, {}};
    paths.push_back(path);
  }
  paths.push_back(paths[3]);
  paths.push_back(Src("notes.txt"));
  paths.push_back(Src("unknown.wav"));  // the probe cannot load it
  engine->AddFile(paths[5]);
  engine->AddFiles(paths);
  ASSERT_EQ(View().Jobs.size(), 41u);
  EXPECT_EQ(Job(0).SourceFile, paths[5]);
  for (int i = 1, p = 0; i < 40; ++i, ++p) {
    if (p == 5) ++p;
    EXPECT_EQ(Job(i).SourceFile, paths[std::size_t(p)]);
    EXPECT_TRUE(Job(i).Probed);
    EXPECT_EQ(Job(i).SourceSize, 1000 + p);
  }
  EXPECT_EQ(Job(40).SourceFile, Src("unknown.wav"));
  EXPECT_EQ(Job(40).State, jsError);
  EXPECT_EQ(View().SelectedIndex, 0);
}

// One probe per thread: as many as asked for, never more than files, one
// per core by default.
TEST_F(EngineTest, AddFilesProbesOnTheThreadsAskedFor) {
  const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
  const struct {
    int asked;
    int files;
    int probes;
  } cases[] = {{1, 40, 1}, {3, 40, 3}, {3, 2, 2}, {0, 40, std::min(cores, 40)}};
  std::size_t listed = 0;
  for (std::size_t n = 0; n < std::size(cases); ++n) {
    const auto& c = cases[n];
    std::vector<std::string> paths;
    for (int i = 0; i < c.files; ++i)
      paths.push_back(Src("c" + std::to_string(n) + "-" + std::to_string(i) + ".wav"));
    const int before = fake->NewProbes();
    engine->SetProbeThreads(c.asked);
    engine->AddFiles(paths);
    EXPECT_EQ(fake->NewProbes() - before, c.probes) << c.asked << " threads, " << c.files;
    listed += std::size_t(c.files);
    EXPECT_EQ(View().Jobs.size(), listed);
  }
}

TEST_F(EngineTest, AddFilesStopsAtAProbeThatRaisesAndReleasesTheLock) {
  fake->probe.librariesLoaded = false;
  const std::vector<std::string> paths{Src("a.mp3"), Src("b.mp3")};
  EXPECT_THROW(engine->AddFiles(paths), std::runtime_error);
  std::thread other([&] { engine->SelectJob(0); });
  other.join();
  ASSERT_EQ(View().Jobs.size(), 1u);
  EXPECT_FALSE(Job(0).Probed);
  EXPECT_EQ(Job(0).State, jsOpen);
}

TEST_F(EngineTest, SelectJobCopiesSizesAndStateOutsideARun) {
  AddProbed("a.wav");
  const int b = AddProbed("bb.wav");
  Run(b, Mp3());
  Succeed(0, std::string(77, 'x'));
  fake->Final();
  engine->SelectJob(0);
  engine->SelectJob(b);
  EXPECT_EQ(View().SelectedIndex, 1);
  EXPECT_EQ(View().RunState, jsDone);
  EXPECT_EQ(View().SelectedSourceSize, Job(1).SourceSize);
  EXPECT_EQ(View().SelectedResultSize, 77);
  engine->SelectJob(5);  // beyond the list: nothing changes
  engine->SelectJob(-1);
  EXPECT_EQ(View().SelectedIndex, -1);
  EXPECT_EQ(View().SelectedSourceSize, 0);
  EXPECT_EQ(View().SelectedResultSize, 0);
}

TEST_F(EngineTest, RemoveJobKeepsASelectionInsideTheList) {
  for (const char* name : {"a.wav", "b.wav", "c.wav"}) AddProbed(name);
  engine->SelectJob(2);
  engine->RemoveJob(2);  // the selected last job: the one before it is selected
  ASSERT_EQ(View().Jobs.size(), 2u);
  EXPECT_EQ(View().SelectedIndex, 1);
  engine->RemoveJob(0);
  ASSERT_EQ(View().Jobs.size(), 1u);
  EXPECT_EQ(Job(0).SourceFile, Src("b.wav"));
  EXPECT_EQ(View().SelectedIndex, 0);
  engine->RemoveJob(3);  // out of range: ignored
  engine->RemoveAllJobs();
  EXPECT_TRUE(View().Jobs.empty());
  EXPECT_EQ(View().SelectedIndex, -1);
}

TEST_F(EngineTest, NeedsCompressionAfterARunAndAfterEveryChange) {
  const int a = AddProbed("a.wav");
  const int b = AddProbed("b.wav");
  // A job in state Open always needs compressing.
  EXPECT_TRUE(engine->JobNeedsCompression(b));
  const TComprParams base = Mp3();
  Run(a, base);
  Succeed(0);
  fake->Final();

  ASSERT_EQ(Job(a).State, jsDone);
  EXPECT_FALSE(engine->JobNeedsCompression(a));
  engine->SelectJob(a);
  EXPECT_FALSE(View().SelectedCanCompress);

  // Any field of the settings, the naming counter included.
  auto changed = [&](auto change) {
    TComprParams p = base;
    change(p);
    engine->ApplySettings(p);
    const bool needs = engine->JobNeedsCompression(a);
    engine->ApplySettings(base);
    return needs;
  };
  EXPECT_TRUE(changed([](TComprParams& p) { p.FileFormat = ffOGG; }));
  EXPECT_TRUE(changed([](TComprParams& p) { p.AudioCodec = 1; }));
  EXPECT_TRUE(changed([](TComprParams& p) { p.AudioBitrate += 1; }));
  EXPECT_TRUE(changed([](TComprParams& p) { p.AudioChannels = chMono; }));
  EXPECT_TRUE(changed([](TComprParams& p) { p.AudioSampling = 22050; }));
  EXPECT_TRUE(changed([](TComprParams& p) { p.TrimB = 1; }));
  EXPECT_TRUE(changed([](TComprParams& p) { p.TrimE = 1; }));
  EXPECT_TRUE(changed([](TComprParams& p) { p.NamingCounter = 1; }));
  EXPECT_FALSE(engine->JobNeedsCompression(a));

  // A run with another naming rule changes the result path.
  TBatchProcOptions suffixed;
  suffixed.SuffixType = npText;
  suffixed.SuffixText = "_x";
  Run(b, base, suffixed);
  Succeed(0);
  fake->Final();
  EXPECT_TRUE(engine->JobNeedsCompression(a));
  Run(b, base);
  Succeed(0);
  fake->Final();
  EXPECT_FALSE(engine->JobNeedsCompression(a));

  // Without a selection nothing does, and indices outside the list never do.
  EXPECT_FALSE(engine->JobNeedsCompression(7));
  engine->SelectJob(-1);
  EXPECT_FALSE(engine->JobNeedsCompression(a));
}

TEST_F(EngineTest, ResultPathFollowsTheRunFormatAndNaming) {
  const int a = AddProbed("Tune.WAV");
  EXPECT_EQ(engine->ResultPathFor(a), Src("qnb_Tune.WAV"));  // before any run: Original
  TComprParams amr;
  amr.FileFormat = ffAMR;
  TBatchProcOptions naming;
  naming.DestFolder = Src("out");
  Run(a, amr, naming);
  fake->Final();
  EXPECT_EQ(engine->ResultPathFor(a), Src("out") + "/qnb_Tune.amr");
}
