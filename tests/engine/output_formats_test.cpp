// The format table: every row complete and findable, so that a new row is
// enough for the settings, the naming rule, the recipe and the command line.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/BatchProcOptions.h"
#include "engine/ComprParams.h"
#include "engine/OutputFormats.h"

using namespace qnb;

TEST(OutputFormats, EveryRowIsCompleteAndNamedOnce) {
  std::set<std::string> names, displayNames;
  ASSERT_GE(OutputFormats().size(), 2u);
  EXPECT_EQ(OutputFormats()[0].DisplayName, std::string("Original"));
  for (const TOutputFormat& row : OutputFormats()) {
    SCOPED_TRACE(row.DisplayName);
    EXPECT_EQ(FindOutputFormat(row.Index), &row);
    EXPECT_TRUE(names.insert(row.CommandLineName).second);
    EXPECT_TRUE(displayNames.insert(row.DisplayName).second);
    EXPECT_NE(std::string(row.MenuHint), "");
    EXPECT_EQ(FileFormatName(row.Index), row.DisplayName);
    if (row.Index == 0) continue;
    // A chosen format names its result, its container and its encoder.
    EXPECT_EQ(row.Extension[0], '.');
    EXPECT_EQ(OutputExtension(row.Index, "/m/a.wav"), row.Extension);
    EXPECT_NE(std::string(row.Muxer), "");
    EXPECT_NE(std::string(row.Encoder), "");
    // The encoder finds its row; a later row that shares the encoder (M4A
    // with AAC's) shares the rules the recipe reads by encoder.
    const TOutputFormat* byEncoder = FindOutputFormatByEncoder(row.Encoder);
    ASSERT_NE(byEncoder, nullptr);
    if (byEncoder != &row) {
      EXPECT_LT(byEncoder->Index, row.Index);
      EXPECT_EQ(byEncoder->MinKbps, row.MinKbps);
      EXPECT_EQ(byEncoder->BitRateApplies, row.BitRateApplies);
      EXPECT_EQ(byEncoder->MaxSampleRate, row.MaxSampleRate);
      EXPECT_EQ(byEncoder->MaxChannels, row.MaxChannels);
      EXPECT_EQ(byEncoder->Fixed.BitRate, row.Fixed.BitRate);
    }
    EXPECT_EQ(FindOutputFormatByMuxer(row.Muxer), &row);
    // The bit rate either reaches the encoder with a floor, or the format
    // fixes it, or it has none (lossless, with the sample formats it takes).
    if (row.BitRateApplies) {
      EXPECT_GT(row.MinKbps, 0);
    } else if (row.Lossless) {
      EXPECT_TRUE(*row.Depth.UpTo16Bits && *row.Depth.Deeper && row.EstimatePcmPercent > 0);
    } else {
      EXPECT_GT(row.Fixed.BitRate, 0);
    }
  }
  EXPECT_EQ(FindOutputFormat(std::uint8_t(OutputFormats().size())), nullptr);
  EXPECT_EQ(FileFormatName(std::uint8_t(OutputFormats().size())), "");
}

TEST(OutputFormats, LookUpsByNameAndEncoder) {
  EXPECT_EQ(FindOutputFormatByName("OGG"), FindOutputFormat(ffOGG));
  EXPECT_EQ(FindOutputFormatByName("original"), FindOutputFormat(ffOriginal));
  EXPECT_EQ(FindOutputFormatByName("vorbis"), nullptr);
  EXPECT_EQ(FindOutputFormatByName(""), nullptr);
  EXPECT_EQ(FindOutputFormatByEncoder("libvorbis"), FindOutputFormat(ffOGG));
  EXPECT_EQ(FindOutputFormatByEncoder("LIBVORBIS"), nullptr);  // encoder names keep their case
  EXPECT_EQ(FindOutputFormatByEncoder(""), nullptr);
  EXPECT_EQ(FindOutputFormatByEncoder("copy"), nullptr);
  EXPECT_EQ(FindOutputFormatByEncoder("aac"), FindOutputFormat(ffAAC));  // not M4A's
  EXPECT_EQ(FindOutputFormatByMuxer("ipod"), FindOutputFormat(ffM4A));
  EXPECT_EQ(FindOutputFormatByMuxer(""), nullptr);
  EXPECT_EQ(FindOutputFormatByName("Opus"), FindOutputFormat(ffOpus));
  // "original, mp3, ..., amr, opus, flac or m4a": every name once, the last after "or".
  const std::string list = OutputFormatNameList();
  EXPECT_EQ(list.rfind("original, mp3, ogg, ", 0), 0u) << list;
  const std::string last = OutputFormats().back().CommandLineName;
  EXPECT_EQ(list.substr(list.size() - last.size() - 4), " or " + last) << list;
  EXPECT_EQ(list, "original, mp3, ogg, aac, wma, amr, opus, flac or m4a");
}
