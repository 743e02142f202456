/*
 * Checks how the source panel fills its eight text rows from a job. A probed job shows format,
 * duration, size, codec, bitrate, channels and two tag rows; a failed probe shows only what is
 * known, with dashes for the rest; no job shows dashes everywhere. Each test builds a job by hand,
 * passes it to ShowJob and reads the rows back through Text, so ShowJob comes before any row is
 * read. Separate tests cover ChannelName, and whether long container names wrap rather than widen
 * the panel.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "PanelTestSupport.h"
#include "common/CommLib.h"
#include "ui/panels/SourcePanel.h"

namespace qnb {
namespace {

using Row = TSourcePanel::TRow;

// Collects every row's text in row order, from 0 up to srCount, so a test can compare the whole
// panel with one list whose order follows the row enumeration.
QStringList Texts(const TSourcePanel& panel) {
  QStringList texts;
  for (int row = 0; row < TSourcePanel::srCount; ++row) texts << panel.Text(Row(row));
  return texts;
}

// Builds a job as a successful probe leaves it, with Probed set, an open state and a full set of
// tags, so every row has a real value; tests copy it and change fields for their cases.
TFileItem ProbedJob() {
  TFileItem job;
  job.SourceFile = "/music/talk.mp3";
  job.Probed = true;
  job.SourceSize = 3'456'789;
  job.FormatName = "MP3";
  job.DurationText = "00:03:25";
  job.AudioCodecName = "MP3FLOAT";
  job.AudioKbps = 128;
  job.Channels = 2;
  job.SampleRate = 44100;
  job.State = jsOpen;
  TSourceTags tags;
  tags.Artist = "Speaker";
  tags.Album = "Talks";
  tags.Title = "On Sound";
  tags.Track = "3/12";
  // The tags sit behind a shared pointer to const, so a copy of the job shares them until a new
  // pointer is assigned, as the untagged case does.
  job.Tags = std::make_shared<const TSourceTags>(tags);
  return job;
}

class SourcePanelTest : public ::testing::Test {
 protected:
  // The application object must exist before the panel.
  SourcePanelTest() : app((test::EnsureApp(), true)) {}
  // The comma expression runs EnsureApp while app is initialised, and members are built in
  // declaration order, so declaring app before panel makes the application exist before the widget
  // is constructed.
  bool app;
  TSourcePanel panel;
};

TEST_F(SourcePanelTest, ProbedJobShowsItsSource) {
  const TFileItem job = ProbedJob();
  panel.ShowJob(&job);
  EXPECT_EQ(panel.title(), " Source File ");
  // Artist and album share one row, as do title and track, joined by an en dash; channel layout
  // and sample rate also share a row.
  EXPECT_EQ(Texts(panel),
            QStringList({"MP3", "00:03:25", FormatFileSize(3'456'789), "MP3FLOAT", "128 kbit/s",
                         "Stereo, 44100 Hz", "Speaker \u2013 Talks", "On Sound \u2013 3/12"}));
  // A tag the source lacks is a dash.
  TFileItem untagged = job;
  TSourceTags onlyATitle;
  onlyATitle.Title = "Only a title";
  untagged.Tags = std::make_shared<const TSourceTags>(onlyATitle);
  // With only a title set, the artist-and-album row collapses to a single dash, while the title
  // row keeps a dash in place of the missing track.
  panel.ShowJob(&untagged);
  EXPECT_EQ(panel.Text(TSourcePanel::srArtistAlbum), "-");
  EXPECT_EQ(panel.Text(TSourcePanel::srTitleTrack), "Only a title \u2013 -");
}

TEST_F(SourcePanelTest, CodecShowsTheLibrarysDescriptiveName) {
  TFileItem job = ProbedJob();
  // When a long codec name is present it is shown instead of the short name, here and for the
  // second codec.
  job.AudioCodecLongName = "MP3 (MPEG audio layer 3)";
  panel.ShowJob(&job);
  EXPECT_EQ(panel.Text(TSourcePanel::srCodec), "MP3 (MPEG audio layer 3)");
  job.AudioCodecName = "PCM_S16LE";
  job.AudioCodecLongName = "PCM signed 16-bit little-endian";
  panel.ShowJob(&job);
  EXPECT_EQ(panel.Text(TSourcePanel::srCodec), "PCM signed 16-bit little-endian");
}

TEST_F(SourcePanelTest, UnprobedJobShowsWhatIsKnownAndDashes) {
  TFileItem job;
  job.SourceFile = "/music/notes.txt.wav";
  job.SourceSize = 1000;
  job.DurationText = "-";
  job.AudioCodecName = "-";
  job.AudioKbps = 128;  // stale numbers of a failed probe are not shown
  job.Channels = 2;
  job.State = jsError;
  // The probe failed, since Probed is left false and the state is error, so the format row reads
  // Not supported and bitrate, channels and tags are dashes despite the numbers set; the size
  // still shows.
  panel.ShowJob(&job);
  EXPECT_EQ(Texts(panel),
            QStringList({"Not supported", "-", FormatFileSize(1000), "-", "-", "-", "-", "-"}));

  // A format name and a codec text on the same unprobed job are shown as given, while the bitrate
  // still reads a dash.
  job.FormatName = "WAV";
  job.AudioCodecName = "No audio data";
  panel.ShowJob(&job);
  EXPECT_EQ(panel.Text(TSourcePanel::srFormat), "WAV");
  EXPECT_EQ(panel.Text(TSourcePanel::srCodec), "No audio data");
  EXPECT_EQ(panel.Text(TSourcePanel::srBitrate), "-");
}

TEST_F(SourcePanelTest, NoSelectionShowsDashesEverywhere) {
  const TFileItem job = ProbedJob();
  panel.ShowJob(&job);
  // Passing null after a real job checks that every row is reset rather than left showing the
  // previous job.
  panel.ShowJob(nullptr);
  EXPECT_EQ(Texts(panel), QStringList({"-", "-", "-", "-", "-", "-", "-", "-"}));
}

TEST(ChannelNameTest, NamesEveryCount) {
  const char* const names[] = {"No audio",         "Mono", "Stereo", "3 ch", "4 ch", "5 ch",
                               "6 channels (5.1)", "7 ch", "8 ch",   "9 ch", "10 ch"};
  // Counts 0 through 10 follow the table: 6 is the only count with a layout name, and other counts
  // above 2 read as a plain count, as 24 also does.
  for (int count = 0; count < int(std::size(names)); ++count)
    EXPECT_EQ(ChannelName(count), names[count]) << count;
  EXPECT_EQ(ChannelName(24), "24 ch");
}

TEST_F(SourcePanelTest, LongContainerNamesWrapInsteadOfWideningThePanel) {
  panel.ShowJob(nullptr);
  // The width with no job is the baseline; the long container name may add at most 120 pixels to
  // it, which holds only if the format row wraps.
  const int narrow = panel.minimumSizeHint().width();
  TFileItem job = ProbedJob();
  job.FormatName = "MOV,MP4,M4A,3GP,3G2,MJ2,MATROSKA,WEBM";
  job.Channels = 6;
  job.SampleRate = 48000;
  panel.ShowJob(&job);
  EXPECT_EQ(panel.Text(TSourcePanel::srFormat), "MOV,MP4,M4A,3GP,3G2,MJ2,MATROSKA,WEBM");
  EXPECT_EQ(panel.Text(TSourcePanel::srChannels), "6 channels (5.1), 48000 Hz");
  EXPECT_LE(panel.minimumSizeHint().width(), narrow + 120);

  // The panel is shown at its own size hint, so the layout check and the saved picture reflect the
  // wrapped text.
  panel.resize(panel.sizeHint());
  panel.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
  test::ExpectCleanLayout(&panel);
  test::SavePicture(&panel, "panel-source.png");
}

}  // namespace
}  // namespace qnb
