#include <gtest/gtest.h>

#include <QByteArray>
#include <cstdint>
#include <fstream>
#include <iterator>

#include "MediaFixtures.h"
#include "OpenTask.h"
#include "media/core/FFmpegFilters.h"
#include "media/loader/FFApi.h"

using namespace qnb;
using namespace qnbtest;

namespace {

const std::string kComment = " -metadata comment=\"Quenbrel - www.quenbrel.example\"";

// One output format of the conversion recipe and what its stream must carry.
struct RecipeCase {
  const char* name;
  std::string options;
  const char* encoder;  // null: stream copy
  const char* bitRate;  // null: none given
  int channels;         // 0: as the source
  int sampleRate;       // 0: as the source
};

std::vector<RecipeCase> RecipeCases() {
  const std::string head = " -sn" + kComment;
  return {
      {"mp3", head + " -f mp3 -c:a libmp3lame -b:a 128000 -ac 2 -ar 44100 -vn", "libmp3lame",
       "128000", 2, 44100},
      {"ogg", head + " -t 60.00000 -f ogg -c:a libvorbis -b:a 32000 -vn", "libvorbis", "32000", 0,
       0},
      {"aac", head + " -f adts -c:a aac -astrict experimental -b:a 96000 -ac 1 -vn", "aac", "96000",
       1, 0},
      {"wma", head + " -f asf -c:a wmav2 -b:a 48000 -vn", "wmav2", "48000", 0, 0},
      {"amr", head + " -f amr -c:a libopencore_amrnb -b:a 12200 -ac 1 -ar 8000 -vn",
       "libopencore_amrnb", "12200", 1, 8000},
      {"mp3", head + " -f mp3 -c:a copy -vn", nullptr, nullptr, 0, 0},
  };
}

class OpenOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FFLoader().LoadSet(EncoderLibraries)) << FFLoader().LastLoadError();
  }
  bool Empty() const { return fs::is_empty(dir.path()); }
  TempDir dir;
};

void ExpectRecipeStream(OpenTask& task, const RecipeCase& c, const std::string& sourceName) {
  SCOPED_TRACE(sourceName + " -> " + c.options);
  ASSERT_EQ(task.OutputFiles.size(), 1u);
  ASSERT_EQ(task.OutputStreams.size(), 1u) << "exactly one audio stream";
  const TOutputStreamRec& ost = task.Ost();
  EXPECT_EQ(ost.Stream->codecpar->codec_type, AVMEDIA_TYPE_AUDIO);
  ASSERT_GE(ost.SourceIndex, 0);
  const TInputStreamRec& source = *task.InputStreams[ost.SourceIndex];
  EXPECT_EQ(source.Stream->codecpar->codec_type, AVMEDIA_TYPE_AUDIO);
  EXPECT_EQ(source.Discard, 0);
  EXPECT_EQ(ost.SyncIst, &source);
  EXPECT_EQ(ost.StreamCopy, c.encoder ? 0 : 1);
  if (c.encoder) {
    ASSERT_NE(ost.Encoder, nullptr);
    EXPECT_STREQ(ost.Encoder->name, c.encoder);
    EXPECT_EQ(ost.AvFilter, "anull");
  } else {
    EXPECT_EQ(ost.Encoder, nullptr);
  }
  const char* bitRate = ost.EncoderOpts.Get("b");
  EXPECT_STREQ(bitRate ? bitRate : "", c.bitRate ? c.bitRate : "");
  EXPECT_EQ(ost.EncoderContext->ch_layout.nb_channels, c.channels);
  EXPECT_EQ(ost.EncoderContext->sample_rate, c.sampleRate);
  const AVDictionaryEntry* comment = ff::av_dict_get(task.Out()->metadata, "comment", nullptr, 0);
  ASSERT_NE(comment, nullptr);
  EXPECT_STREQ(comment->value, "Quenbrel - www.quenbrel.example");
}

// What the core does for a copied first stream, reduced to its bare steps:
// parameters, header, packets, trailer.
void CopyFirstStream(OpenTask& task) {
  AVStream* in = task.InputStreams[0]->Stream;
  AVStream* out = task.Ost().Stream;
  ff::avcodec_parameters_copy(out->codecpar, in->codecpar);
  out->codecpar->codec_tag = 0;
  ASSERT_GE(ff::avformat_write_header(task.Out(), task.OutputFiles[0]->Opts.Ref()), 0);
  in->discard = AVDISCARD_DEFAULT;
  AVPacket* pkt = ff::av_packet_alloc();
  while (ff::av_read_frame(task.InputFiles[0]->Context.get(), pkt) >= 0) {
    ff::av_packet_rescale_ts(pkt, in->time_base, out->time_base);
    ff::av_interleaved_write_frame(task.Out(), pkt);
  }
  ff::av_packet_free(&pkt);
  ASSERT_GE(ff::av_write_trailer(task.Out()), 0);
}

}  // namespace

TEST_F(OpenOutputTest, EveryRecipeFormatGetsOneAudioStreamFromEveryFixture) {
  std::vector<fs::path> sources = {WavFile({}), Mp3File({}), OggFile({}), FlacFile({})};
  for (LibAudioFormat f :
       {LibAudioFormat::AacAdts, LibAudioFormat::AacM4a, LibAudioFormat::AmrNb,
        LibAudioFormat::MkvVorbis, LibAudioFormat::WebmVorbis, LibAudioFormat::WmaAsf})
    sources.push_back(LibAudioFile(f, {.sampleRate = f == LibAudioFormat::AmrNb ? 8000 : 44100,
                                       .channels = f == LibAudioFormat::AmrNb ? 1 : 2}));
  for (VideoContainer v : {VideoContainer::Avi, VideoContainer::Mkv, VideoContainer::Mp4})
    sources.push_back(VideoFile(v, true));
  for (const fs::path& source : sources) {
    for (const RecipeCase& c : RecipeCases()) {
      if (!c.encoder && source.extension() != ".mp3") continue;  // copy keeps the source format
      OpenTask task;
      ASSERT_EQ(task.OpenInput(source), 0) << source << ": " << task.LastErrorText;
      const fs::path out = dir / (std::string("out.") + c.name);
      ASSERT_EQ(task.OpenOutput(out, c.options), 0) << task.LastErrorText;
      ExpectRecipeStream(task, c, source.filename().string());
      EXPECT_TRUE(fs::exists(out));
    }
    EXPECT_TRUE(Empty()) << "an output never written is removed with its task";
  }
}

TEST_F(OpenOutputTest, AacRecipeHandsTheStrictnessToTheEncoder) {
  OpenTask task;
  ASSERT_EQ(task.OpenInput(Mp3File({})), 0);
  ASSERT_EQ(task.OpenOutput(dir / "out.aac", RecipeCases()[2].options), 0) << task.LastErrorText;
  EXPECT_STREQ(task.Ost().EncoderOpts.Get("strict"), "experimental");
}

TEST_F(OpenOutputTest, CommentArrivesInTheWrittenFile) {
  const fs::path out = dir / "copy.mp3";
  {
    OpenTask task;
    ASSERT_EQ(task.OpenInput(Mp3File({})), 0);
    ASSERT_EQ(task.OpenOutput(out, RecipeCases()[5].options), 0) << task.LastErrorText;
    CopyFirstStream(task);
  }
  ASSERT_TRUE(fs::exists(out));
  OpenTask reader;
  ASSERT_EQ(reader.OpenInput(out), 0);
  const AVDictionary* meta = reader.InputFiles[0]->Context->metadata;
  ASSERT_NE(ff::av_dict_get(meta, "comment", nullptr, 0), nullptr);
  EXPECT_STREQ(ff::av_dict_get(meta, "comment", nullptr, 0)->value,
               "Quenbrel - www.quenbrel.example");
  // The source's own tags come along.
  ASSERT_NE(ff::av_dict_get(meta, "title", nullptr, 0), nullptr);
  EXPECT_STREQ(ff::av_dict_get(meta, "title", nullptr, 0)->value, "Fixture Title");
}

TEST_F(OpenOutputTest, MetadataValuesSetAndRemoveTags) {
  OpenTask task;
  ASSERT_EQ(task.OpenInput(Mp3File({})), 0);
  ASSERT_EQ(task.OpenOutput(dir / "o.mkv",
                            " -metadata comment=x -metadata title= -metadata:s:a title=y -t 5 "
                            "-f matroska -c:a libvorbis"),
            0)
      << task.LastErrorText;
  const AVDictionary* global = task.Out()->metadata;
  EXPECT_STREQ(ff::av_dict_get(global, "comment", nullptr, 0)->value, "x");
  EXPECT_EQ(ff::av_dict_get(global, "title", nullptr, 0), nullptr);
  EXPECT_STREQ(ff::av_dict_get(global, "artist", nullptr, 0)->value, "Fixture Artist");
  EXPECT_EQ(ff::av_dict_get(global, "duration", nullptr, 0), nullptr);
  const AVDictionary* stream = task.Ost().Stream->metadata;
  EXPECT_STREQ(ff::av_dict_get(stream, "title", nullptr, 0)->value, "y");
  EXPECT_EQ(ff::av_dict_get(stream, "encoder", nullptr, 0), nullptr);
  EXPECT_EQ(task.OutputFiles[0]->RecordingTime, 5000000);
  EXPECT_EQ(task.ExpectedDuration, 5000000);
}

TEST_F(OpenOutputTest, MetadataWithoutEqualsSignFailsAndLeavesNothing) {
  OpenTask task;
  ASSERT_EQ(task.OpenInput(Mp3File({})), 0);
  EXPECT_THROW(task.OpenOutput(dir / "o.mp3", " -metadata comment -f mp3"), FFmpegException);
  EXPECT_EQ(task.LastErrorText, "No \"=\" character in metadata string comment.");
  EXPECT_TRUE(task.OutputFiles.empty());
  EXPECT_TRUE(task.OutputStreams.empty());
  EXPECT_TRUE(Empty());
}

TEST_F(OpenOutputTest, DisabledTypesAreNotSelected) {
  // A subtitle input beside the audio one.
  const fs::path srt = dir / "subs.srt";
  std::ofstream(srt) << "1\n00:00:00,000 --> 00:00:00,500\nHello\n\n";
  const fs::path video = VideoFile(VideoContainer::Mkv, true);
  struct Case {
    std::string options;
    std::vector<AVMediaType> types;
  };
  for (const Case& c :
       {Case{" -f matroska", {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO, AVMEDIA_TYPE_SUBTITLE}},
        Case{" -vn -f matroska", {AVMEDIA_TYPE_AUDIO, AVMEDIA_TYPE_SUBTITLE}},
        Case{" -sn -f matroska", {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO}},
        Case{" -sn -vn -f mp3", {AVMEDIA_TYPE_AUDIO}},
        Case{" -an -sn -f matroska", {AVMEDIA_TYPE_VIDEO}}}) {
    OpenTask task;
    ASSERT_EQ(task.OpenInput(video), 0);
    ASSERT_EQ(task.OpenInput(srt), 1) << task.LastErrorText;
    ASSERT_EQ(task.OpenOutput(dir / "o.out", c.options), 0) << c.options << task.LastErrorText;
    std::vector<AVMediaType> types;
    for (const auto& ost : task.OutputStreams) types.push_back(ost->Stream->codecpar->codec_type);
    EXPECT_EQ(types, c.types) << c.options;
  }
}

TEST_F(OpenOutputTest, AudioStreamWithMostChannelsIsSelected) {
  struct Case {
    int first, second, chosen;
  };
  for (const Case& c : {Case{2, 6, 1}, Case{6, 2, 0}, Case{2, 2, 0}}) {
    OpenTask task;
    ASSERT_EQ(task.OpenInput(WavFile({.channels = c.first, .seconds = 0.2})), 0);
    ASSERT_EQ(task.OpenInput(WavFile({.channels = c.second, .seconds = 0.3})), 1);
    ASSERT_EQ(task.OpenOutput(dir / "o.wav", ""), 0) << task.LastErrorText;
    ASSERT_EQ(task.OutputStreams.size(), 1u);
    EXPECT_EQ(task.Ost().SourceIndex, c.chosen);
    EXPECT_EQ(task.InputStreams[1 - c.chosen]->Discard, 1);
  }
}

TEST_F(OpenOutputTest, MapsChooseStreamsExplicitly) {
  const fs::path video = VideoFile(VideoContainer::Mkv, true);  // stream 0 video, 1 audio
  struct Case {
    std::string options;
    std::vector<int> sources;
  };
  for (const Case& c :
       {Case{" -map 0:a -f matroska", {1}}, Case{" -map 0:1 -map 0:0 -f matroska", {1, 0}},
        Case{" -map 0 -map -0:v -f matroska", {1}}, Case{" -map 0 -vn -f matroska", {1}},
        Case{" -map 0:a,0:v -f matroska", {1}}}) {
    OpenTask task;
    ASSERT_EQ(task.OpenInput(video), 0);
    ASSERT_EQ(task.OpenOutput(dir / "o.mkv", c.options), 0) << c.options << task.LastErrorText;
    std::vector<int> sources;
    for (const auto& ost : task.OutputStreams) sources.push_back(ost->SourceIndex);
    EXPECT_EQ(sources, c.sources) << c.options;
  }
}

TEST_F(OpenOutputTest, BadMapsFailWithTheirText) {
  struct Case {
    std::string options;
    std::string text;
  };
  for (const Case& c :
       {Case{" -map 0:s", "Stream map \"0:s\" matches no streams."},
        Case{" -map 3", "Invalid input file index: 3."},
        Case{" -map 0,2", "Invalid sync file index: 2."},
        Case{" -map_channel 0.0.5", "mapchan: invalid audio channel #0.0.5"},
        Case{" -map_channel 0.0",
             "Syntax error, mapchan usage: [file.stream.channel|-1][:syncfile:syncstream]"},
        Case{" -c:a copy -af volume=2",
             "Filtergraph \"volume=2\" was defined for audio output stream 0:0 but codec copy was "
             "selected.\r\nFiltering and streamcopy cannot be used together."}}) {
    OpenTask task;
    ASSERT_EQ(task.OpenInput(Mp3File({})), 0);
    EXPECT_THROW(task.OpenOutput(dir / "o.mp3", c.options), FFmpegException) << c.options;
    EXPECT_NE(task.LastErrorText.find(c.text), std::string::npos)
        << c.options << ": " << task.LastErrorText;
    EXPECT_TRUE(task.OutputFiles.empty());
    EXPECT_TRUE(Empty());
  }
}

TEST_F(OpenOutputTest, ChannelMapsReachTheAudioStream) {
  struct Case {
    std::string options;
    std::vector<int> map;
  };
  for (const Case& c :
       {Case{" -map_channel 0.0.1", {1}}, Case{" -map_channel 0.0.1 -map_channel 0.0.0", {1, 0}},
        Case{" -map_channel -1 -map_channel 0.0.0", {-1, 0}},
        Case{" -map_channel 0.0.1:1.0", {}}}) {
    OpenTask task;
    ASSERT_EQ(task.OpenInput(WavFile({.seconds = 0.2})), 0);
    ASSERT_EQ(task.OpenOutput(dir / "o.wav", c.options), 0) << task.LastErrorText;
    EXPECT_EQ(task.Ost().AudioChannelsMap, c.map) << c.options;
  }
}

TEST_F(OpenOutputTest, StopTimeBecomesADurationAndLosesToDuration) {
  struct Case {
    std::string options;
    int64_t recording;  // -1: the file fails
  };
  for (const Case& c : {Case{" -t 10 -to 20", 10000000}, Case{" -ss 5 -to 20", 15000000},
                        Case{" -to 20", 20000000}, Case{" -ss 30 -to 20", -1}}) {
    OpenTask task;
    ASSERT_EQ(task.OpenInput(Mp3File({})), 0);
    const int r = task.OpenOutput(dir / "o.mp3", c.options);
    if (c.recording < 0) {
      EXPECT_EQ(r, -1);
      EXPECT_EQ(task.LastErrorText, "-to value smaller than -ss; aborting.");
      EXPECT_TRUE(task.OutputFiles.empty());
    } else {
      ASSERT_EQ(r, 0) << task.LastErrorText;
      EXPECT_EQ(task.OutputFiles[0]->RecordingTime, c.recording) << c.options;
      EXPECT_EQ(task.Out()->duration, c.recording);
    }
  }
}

TEST_F(OpenOutputTest, FailuresGiveTheirTextAndLeaveNoFile) {
  const fs::path notAFolder = dir / "plain.txt";
  std::ofstream(notAFolder) << "x";
  struct Case {
    fs::path out;
    std::string options;
    std::string text;
  };
  const fs::path missing = dir / "missing" / "o.mp3";
  const fs::path underFile = notAFolder / "o.mp3";
  const fs::path plain = dir / "o.mp3";
  for (const Case& c : {
           Case{missing, " -f mp3", missing.string() + ": No such file or directory"},
           Case{underFile, " -f mp3", underFile.string() + ": Not a directory"},
           Case{plain, " -f nosuchmuxer", plain.string() + ": Muxer not found"},
           Case{dir / "o.nosuchext", "", (dir / "o.nosuchext").string() + ": Muxer not found"},
       }) {
    OpenTask task;
    ASSERT_EQ(task.OpenInput(Mp3File({})), 0);
    EXPECT_EQ(task.OpenOutput(c.out, c.options), -1) << c.options;
    EXPECT_EQ(task.LastErrorText, c.text);
    EXPECT_TRUE(task.OutputFiles.empty());
    EXPECT_TRUE(task.OutputStreams.empty());
  }
  fs::remove(notAFolder);
  EXPECT_TRUE(Empty());
}

TEST_F(OpenOutputTest, UnknownOrWrongEncoderFails) {
  struct Case {
    std::string options;
    std::string text;
  };
  for (const Case& c : {Case{" -f mp3 -c:a nosuchenc", "Unknown encoder \"nosuchenc\""},
                        Case{" -f mp3 -c:a mpeg4", "Invalid encoder type \"mpeg4\""}}) {
    OpenTask task;
    ASSERT_EQ(task.OpenInput(Mp3File({})), 0);
    EXPECT_THROW(task.OpenOutput(dir / "o.mp3", c.options), FFmpegException);
    EXPECT_EQ(task.LastErrorText, c.text);
    EXPECT_TRUE(task.OutputFiles.empty());
    EXPECT_TRUE(task.OutputStreams.empty());
    EXPECT_TRUE(Empty());
  }
}

TEST_F(OpenOutputTest, UnwritableFolderFails) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into every folder";
  const fs::path locked = dir / "locked";
  fs::create_directory(locked);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  OpenTask task;
  ASSERT_EQ(task.OpenInput(Mp3File({})), 0);
  EXPECT_EQ(task.OpenOutput(locked / "o.mp3", " -f mp3"), -1);
  EXPECT_EQ(task.LastErrorText, (locked / "o.mp3").string() + ": Permission denied");
  EXPECT_TRUE(fs::is_empty(locked));
}

TEST_F(OpenOutputTest, ExistingOutputIsReplaced) {
  const fs::path out = dir / "o.mp3";
  std::ofstream(out) << "old content";
  OpenTask task;
  ASSERT_EQ(task.OpenInput(Mp3File({})), 0);
  ASSERT_EQ(task.OpenOutput(out, " -f mp3"), 0) << task.LastErrorText;
  EXPECT_EQ(fs::file_size(out), 0u);
}

TEST_F(OpenOutputTest, JoinGivesEverySegmentItsOwnInput) {
  OpenTask task;
  const fs::path a = Mp3File({.seconds = 1});
  const fs::path b = Mp3File({.seconds = 2});
  ASSERT_EQ(task.OpenInput(a), 0);
  ASSERT_EQ(task.OpenInput(b), 1);
  ASSERT_EQ(task.OpenOutput(dir / "o.mp3", " -f mp3 -c:a libmp3lame", true), 0)
      << task.LastErrorText;
  EXPECT_TRUE(task.Joined);
  EXPECT_EQ(task.SegmentStreams, 1);
  ASSERT_EQ(task.OutputFiles.size(), 2u);
  ASSERT_EQ(task.OutputStreams.size(), 2u);
  EXPECT_EQ(task.OutputFiles[1]->OstIndex, 1);
  EXPECT_EQ(task.OutputFiles[1]->Context, task.OutputFiles[0]->Context);
  EXPECT_EQ(task.Ost(0).SourceIndex, 0);
  EXPECT_EQ(task.Ost(1).SourceIndex, 1);
  EXPECT_EQ(task.Ost(1).FileIndex, 1);
  EXPECT_EQ(task.Ost(1).EncoderContext, task.Ost(0).EncoderContext);
  EXPECT_EQ(task.InputStreams[1]->Discard, 0);
  const int64_t sum = task.InputFiles[0]->Context->duration + task.InputFiles[1]->Context->duration;
  EXPECT_EQ(task.ExpectedDuration, sum);
  EXPECT_EQ(task.OpenOutput(dir / "p.mp3", " -f mp3"), -1);
  EXPECT_EQ(task.LastErrorText, "Cannot join more than one output file.");
}

TEST_F(OpenOutputTest, JoinFailsWhenAnInputLacksTheStream) {
  OpenTask task;
  ASSERT_EQ(task.OpenInput(Mp3File({})), 0);
  ASSERT_EQ(task.OpenInput(VideoFile(VideoContainer::Mkv, false)), 1);
  EXPECT_EQ(task.OpenOutput(dir / "o.mp3", " -f mp3 -vn", true), -1);
  EXPECT_EQ(task.LastErrorText, "Cannot join files with diffrent steams state");
  EXPECT_FALSE(task.Joined);
  EXPECT_EQ(task.SegmentStreams, 0);
  EXPECT_TRUE(task.OutputFiles.empty());
  EXPECT_TRUE(task.OutputStreams.empty());
  EXPECT_TRUE(Empty());
}

TEST_F(OpenOutputTest, AttachmentsAreCarriedAndDumpedAgain) {
  const fs::path notes = dir / "notes.txt";
  std::ofstream(notes) << "liner notes";
  const fs::path out = dir / "with-notes.mkv";
  {
    OpenTask task;
    ASSERT_EQ(task.OpenInput(Mp3File({})), 0);
    ASSERT_EQ(task.OpenOutput(out, " -c:a copy -attach " + notes.string() +
                                       " -metadata:s:t mimetype=text/plain -f matroska"),
              0)
        << task.LastErrorText;
    ASSERT_EQ(task.OutputStreams.size(), 2u);
    const TOutputStreamRec& att = task.Ost(1);
    EXPECT_EQ(att.AttachmentFilename, notes.string());
    EXPECT_EQ(att.SourceIndex, -1);
    EXPECT_EQ(att.StreamCopy, 1);
    EXPECT_EQ(att.Finished, 1);
    EXPECT_STREQ(ff::av_dict_get(att.Stream->metadata, "filename", nullptr, 0)->value, "notes.txt");
    att.Stream->codecpar->codec_id = AV_CODEC_ID_TEXT;
    CopyFirstStream(task);
  }
  const fs::path dumped = dir / "dumped.txt";
  OpenTask reader;
  ASSERT_EQ(reader.OpenInput(out, " -dump_attachment:t " + dumped.string()), 0)
      << reader.LastErrorText;
  std::ifstream in(dumped);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "liner notes");
  // A second dump does not overwrite the file.
  OpenTask again;
  ASSERT_EQ(again.OpenInput(out, " -dump_attachment:t " + dumped.string()), 0);
  EXPECT_EQ(again.LastErrorText, "File \"" + dumped.string() + "\" already exists. Ignore.");
}

TEST_F(OpenOutputTest, ComplexGraphOutputsBecomeStreams) {
  for (const std::string& options :
       {std::string(" -filter_complex [0:a]volume=0.5[loud] -map [loud] -f mp3"),
        std::string(" -filter_complex volume=0.5 -f mp3")}) {
    OpenTask task;
    ASSERT_EQ(task.OpenInput(Mp3File({})), 0);
    ASSERT_EQ(task.OpenOutput(dir / "o.mp3", options), 0) << options << task.LastErrorText;
    ASSERT_EQ(task.OutputStreams.size(), 1u) << "the graph's output replaces the selection";
    const TOutputStreamRec& ost = task.Ost();
    EXPECT_EQ(ost.SourceIndex, -1);
    ASSERT_NE(ost.Filter, nullptr);
    EXPECT_EQ(ost.Filter->OutputStream, &ost);
    EXPECT_EQ(ost.Filter->PendingOutput, nullptr);
    ASSERT_EQ(task.FilterGraphs.size(), 1u);
    EXPECT_EQ(task.InputStreams[0]->Discard, 0);
  }
}

TEST_F(OpenOutputTest, ComplexGraphOutputRefusesCopyAndUnknownLabels) {
  struct Case {
    std::string options;
    std::string text;
  };
  for (const Case& c :
       {Case{" -filter_complex volume=0.5 -c:a copy -f mp3",
             "Streamcopy requested for output stream 0:0, which is fed from a complex "
             "filtergraph. Filtering and streamcopy cannot be used together."},
        Case{" -filter_complex volume=0.5[x] -map [y] -f mp3",
             "Output with label \"y\" does not exist in any defined filter graph, or was "
             "already used elsewhere."}}) {
    OpenTask task;
    ASSERT_EQ(task.OpenInput(Mp3File({})), 0);
    try {
      EXPECT_EQ(task.OpenOutput(dir / "o.mp3", c.options), -1) << c.options;
    } catch (const FFmpegException&) {
    }
    EXPECT_EQ(task.LastErrorText, c.text);
    EXPECT_TRUE(task.OutputFiles.empty());
    EXPECT_TRUE(Empty());
  }
}

namespace {

std::uint32_t Be32(const QByteArray& b, qsizetype at) {
  std::uint32_t v = 0;
  for (qsizetype i = 0; i < 4; ++i) v = (v << 8) | std::uint8_t(b.at(at + i));
  return v;
}

QByteArray ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

}  // namespace

// An Ogg output has no place for a picture stream; the cover goes into a
// METADATA_BLOCK_PICTURE comment: a FLAC picture block in base64.
TEST_F(OpenOutputTest, PictureCommentCarriesTheCoverAsAFlacPictureBlock) {
  if (!HaveMediaTools()) GTEST_SKIP() << "lame missing";
  OpenTask task;
  ASSERT_EQ(task.OpenInput(Mp3WithCoverFile({44100, 2, 1.0, 128})), 0);
  ASSERT_EQ(task.OpenOutput(dir / "o.ogg", " -f ogg -c:a libvorbis -picture_comment 0:1 -vn"), 0)
      << task.LastErrorText;
  ASSERT_EQ(task.OutputStreams.size(), 1u);
  const AVDictionaryEntry* tag =
      ff::av_dict_get(task.Ost().Stream->metadata, "METADATA_BLOCK_PICTURE", nullptr, 0);
  ASSERT_NE(tag, nullptr);
  const QByteArray block = QByteArray::fromBase64(tag->value);
  const QByteArray png = ReadBytes(CoverPng());
  qsizetype at = 0;
  EXPECT_EQ(Be32(block, at), 3u);  // front cover
  const std::uint32_t mimeLength = Be32(block, at += 4);
  EXPECT_EQ(block.mid(at + 4, mimeLength), "image/png");
  at += 4 + mimeLength;
  at += 4 + Be32(block, at);  // description
  EXPECT_EQ(Be32(block, at), 16u);
  EXPECT_EQ(Be32(block, at + 4), 16u);
  EXPECT_EQ(Be32(block, at + 8), 24u);
  EXPECT_EQ(Be32(block, at + 12), 0u);
  EXPECT_EQ(Be32(block, at + 16), std::uint32_t(png.size()));
  EXPECT_EQ(block.mid(at + 20), png);
}

TEST_F(OpenOutputTest, PictureCommentNeedsAnAttachedPicture) {
  if (!HaveMediaTools()) GTEST_SKIP() << "lame missing";
  const fs::path cover = Mp3WithCoverFile({44100, 2, 1.0, 128});
  {
    // The audio stream is no picture: a warning, and no comment.
    OpenTask task;
    ASSERT_EQ(task.OpenInput(cover), 0);
    ASSERT_EQ(task.OpenOutput(dir / "a.ogg", " -f ogg -c:a libvorbis -picture_comment 0:0 -vn"), 0);
    EXPECT_EQ(ff::av_dict_get(task.Ost().Stream->metadata, "METADATA_BLOCK_PICTURE", nullptr, 0),
              nullptr);
  }
  for (const auto& [options, text] :
       {std::pair<std::string, std::string>{" -picture_comment 4:1",
                                            "Invalid input file index in picture_comment 4:1."},
        {" -picture_comment 0:7", "picture_comment 0:7 matches no stream."},
        {" -picture_comment x", "Invalid input file index in picture_comment x."}}) {
    OpenTask task;
    ASSERT_EQ(task.OpenInput(cover), 0);
    EXPECT_THROW(task.OpenOutput(dir / "b.ogg", " -f ogg -c:a libvorbis -vn" + options),
                 FFmpegException)
        << options;
    EXPECT_EQ(task.LastErrorText, text);
    EXPECT_TRUE(task.OutputFiles.empty());
  }
  EXPECT_FALSE(fs::exists(dir / "b.ogg"));
}

// The recipe's cover items for a picture stream: the audio and the picture
// mapped, the picture copied as an attached picture.
TEST_F(OpenOutputTest, CoverItemsMapTheAudioAndCopyThePicture) {
  if (!HaveMediaTools()) GTEST_SKIP() << "lame missing";
  OpenTask task;
  ASSERT_EQ(task.OpenInput(Mp3WithCoverFile({44100, 2, 1.0, 128})), 0);
  ASSERT_EQ(task.OpenOutput(dir / "o.flac",
                            " -f flac -c:a flac -sample_fmt s16 -map 0:0 -map 0:1 "
                            "-c:v copy -disposition:v attached_pic"),
            0)
      << task.LastErrorText;
  ASSERT_EQ(task.OutputStreams.size(), 2u);
  EXPECT_EQ(task.Ost(0).Stream->codecpar->codec_type, AVMEDIA_TYPE_AUDIO);
  EXPECT_EQ(task.Ost(0).EncoderContext->sample_fmt, AV_SAMPLE_FMT_S16);
  EXPECT_EQ(task.Ost(0).StreamCopy, 0);
  EXPECT_EQ(task.Ost(1).Stream->codecpar->codec_type, AVMEDIA_TYPE_VIDEO);
  EXPECT_EQ(task.Ost(1).StreamCopy, 1);
  EXPECT_EQ(task.Ost(1).SourceIndex, 1);
  EXPECT_EQ(task.Ost(1).Disposition, "attached_pic");
}
