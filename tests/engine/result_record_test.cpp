// The settings' fingerprint in a result's tag, for folders without extended
// attributes: written into each container that keeps free tags and read
// back from the probe's metadata entries.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../media/task/ScriptedTask.h"
#include "MediaFixtures.h"
#include "engine/DecoderProbe.h"
#include "engine/ResultRecord.h"
#include "media/component/FFDecode.h"
#include "media/component/FFEncode.h"

namespace fs = std::filesystem;
using Entries = std::vector<std::pair<std::string, std::string>>;

TEST(ResultRecord, RecipeTagIsFoundByItsKeyInAnyLetterCase) {
  const std::string fingerprint = "quenbrel/1 format=mp3 bitrate=112";
  const struct {
    const char* name;
    Entries entries;
    std::string expected;
  } cases[] = {
      {"file tag", {{"title", "x"}, {"quenbrel_recipe", fingerprint}}, fingerprint},
      {"Vorbis comment", {{"QUENBREL_RECIPE", fingerprint}}, fingerprint},
      {"none", {{"title", "quenbrel_recipe"}}, ""},
      {"too long to be one", {{"quenbrel_recipe", std::string(300, 'x')}}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(qnb::RecipeTagIn(c.entries), c.expected) << c.name;
}

TEST(ResultRecord, RecipeTagWrittenByAConversionIsReadBackByTheProbe) {
  qnbtest::TempDir dir;
  const std::string fingerprint = "quenbrel/1 format=x bitrate=96";
  const struct {
    const char* file;
    const char* options;
  } cases[] = {
      {"out.mp3", "-f mp3 -c:a libmp3lame -b:a 96000"},
      {"out.ogg", "-f ogg -c:a libvorbis -b:a 96000"},
      {"out.opus", "-f opus -c:a libopus -b:a 96000"},
      {"out.flac", "-f flac -c:a flac"},
  };
  for (const auto& c : cases) {
    const fs::path out = dir / c.file;
    qnbtest::EventLog log;
    qnb::TFFEncoder encoder;
    ASSERT_TRUE(encoder.LoadLibraries(""));
    encoder.SetOnTerminate([&log](qnb::TCustomEncoder*, const qnb::TTerminateInfo& info) {
      log.Add(info.TaskIndex < 0 ? "final" : info.Succeeded ? "ok" : info.ErrorMessage);
    });
    const int task = encoder.AddTask(qnbtest::ToneWav(0.5).string());
    ASSERT_GE(task, 0) << encoder.LastError;
    qnb::TOutputOptions output;
    output.Options =
        std::string(c.options) + " -metadata " + qnb::RecipeTagKey + "=\"" + fingerprint + "\" -vn";
    ASSERT_GE(encoder.SetOutput(task, out.string(), &output), 0) << encoder.LastError;
    encoder.StartTask(1);
    ASSERT_TRUE(log.WaitFor("final"));
    encoder.Stop(true);
    EXPECT_EQ(log.Entries().front(), "ok") << c.file;
    qnb::TFFDecoder decoder;
    qnb::TDecoderProbe probe(decoder);
    ASSERT_TRUE(probe.LoadFile(out.string())) << c.file << ": " << probe.LastError();
    EXPECT_EQ(qnb::RecipeTagIn(probe.TagEntries(probe.Streams().Audio)), fingerprint) << c.file;
    probe.CloseFile();
  }
}
