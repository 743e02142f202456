// The file list's cells: sizes, ratio, folder, status words, alignment.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "common/CommLib.h"
#include "ui/models/FileListModel.h"

namespace qnbtest {
namespace {

using qnb::TFileListModel;

// Tests the cell texts of the file list: RatioText and PercentNumber are checked against tables,
// then TFileListModel is filled through SetJobs and its nine columns, headers and alignment are
// read back. It also checks how SetJobs reports change: with the same number of jobs it emits
// dataChanged for changed rows, with adjacent rows merged into one span and no reset, while a
// change in the number of jobs resets the model.
TEST(FileListModel, RatioTable) {
  const struct {
    // A result size of zero or less, or a source size of zero, gives "?".
    std::int64_t result, source;
    const char* text;
  } cases[] = {
      {500, 1000, "50%"},
      {1500, 1000, "150%"},
      {0, 1000, "?"},
      {-1, 1000, "?"},
      {100, 0, "?"},
      {125, 1000, "12%"},  // half to even
      {135, 1000, "14%"},
      {1, 3, "33%"},
      // A result that is small but there is never "0%".
      {5, 1000, "<1%"},
      {4, 1000, "<1%"},
      {1, 1000000, "<1%"},
      {15, 1000, "2%"},
  };
  // The ratio rounds half to even: 125/1000 is 12.5% and shows "12%", 135/1000 is 13.5% and shows
  // "14%". A positive ratio that would round to 0, such as 5/1000 at 0.5%, shows "<1%".
  for (const auto& c : cases)
    EXPECT_EQ(qnb::RatioText(c.result, c.source), c.text) << c.result << "/" << c.source;
}

TEST(FileListModel, PercentFigures) {
  const struct {
    double percent;
    const char* text;
  } cases[] = {
      {0.0, "0"},  {-0.0, "0"}, {-0.4, "0"}, {0.4, "<1"},   {0.5, "<1"},
      {0.51, "1"}, {1.5, "2"},  {2.5, "2"},  {99.6, "100"}, {-25.0, "-25"},
  };
  // Values above 0 up to 0.5 show "<1"; zero, -0.0 and small negatives show "0" with no sign; 2.5
  // rounds to even "2"; -25 keeps its sign.
  for (const auto& c : cases) EXPECT_EQ(qnb::PercentNumber(c.percent), c.text) << c.percent;
}

TEST(FileListModel, RowsMirrorTheJobs) {
  qnb::TFileItem done;
  done.SourceFile = "/music/live/song.wav";
  done.DurationText = "00:03:05";
  // 1048576 bytes show as "1.00 Mb" and 524288 as "512 Kb", and their ratio is 50%.
  done.SourceSize = 1048576;
  done.ResultSize = 524288;
  done.State = qnb::jsDone;
  done.ResultFile = "/music/live/qnb_song.mp3";
  // The failed job sets no result size, so its size cell reads "?".
  qnb::TFileItem failed;
  failed.SourceFile = "/x/broken.mp3";
  failed.State = qnb::jsError;
  failed.Comment = "Invalid data found when processing input";

  TFileListModel model;
  model.SetJobs({done, failed});
  ASSERT_EQ(model.rowCount(), 2);
  ASSERT_EQ(model.columnCount(), 9);
  const QStringList first = [&] {
    QStringList cells;
    for (int c = 0; c < 9; ++c) cells << model.data(model.index(0, c)).toString();
    return cells;
  }();
  // The folder cell keeps its trailing slash, and the empty last cell is the done job's comment.
  EXPECT_EQ(first, (QStringList{"song.wav", "00:03:05", "1.00 Mb", "512 Kb", "50%", "/music/live/",
                                "/music/live/qnb_song.mp3", "Done", ""}));
  EXPECT_EQ(model.data(model.index(1, TFileListModel::colResultSize)).toString(), "?");
  EXPECT_EQ(model.data(model.index(1, TFileListModel::colStatus)).toString(), "Error");
  EXPECT_EQ(model.data(model.index(1, TFileListModel::colComment)).toString(),
            "Invalid data found when processing input");

  const QStringList captions{"File Name",
                             "Time",
                             "File Size",
                             "Result File Size",
                             "Compression Ratio",
                             "File Path",
                             "Result Path/Name",
                             "Status",
                             "Comment"};
  for (int c = 0; c < 9; ++c) {
    EXPECT_EQ(model.headerData(c, Qt::Horizontal).toString(), captions[c]);
    const auto align = model.data(model.index(0, c), Qt::TextAlignmentRole).value<Qt::Alignment>();
    // Only columns 1 to 4, the time, the two sizes and the ratio, are centred.
    EXPECT_EQ(bool(align & Qt::AlignHCenter), c >= 1 && c <= 4) << c;
  }
  model.SetJobs({});
  EXPECT_EQ(model.rowCount(), 0);
}

// A run of a long list changes a few rows per poll: the view is told those
// rows, not given a new list of ten thousand.
TEST(FileListModel, AnUpdateOfALongListTellsOnlyTheRowsThatChanged) {
  std::vector<qnb::TFileItem> jobs(10000);
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    jobs[i].SourceFile = "/music/f" + std::to_string(i) + ".wav";
    jobs[i].State = qnb::jsQueued;
  }
  TFileListModel model;
  model.SetJobs(jobs);
  // The spies are attached after the first load, so only the second SetJobs is counted.
  QSignalSpy resets(&model, &TFileListModel::modelReset);
  QSignalSpy changes(&model, &TFileListModel::dataChanged);
  jobs[4711].State = qnb::jsCompressing;
  jobs[4711].ResultSize = 1234;
  jobs[4712].State = qnb::jsDone;
  jobs[9000].Comment = "Result exists";
  model.SetJobs(jobs);
  EXPECT_EQ(resets.count(), 0);
  // Rows 4711 and 4712 are adjacent and come as one signal spanning both; row 9000 comes alone,
  // which makes two signals.
  ASSERT_EQ(changes.count(), 2);
  EXPECT_EQ(changes[0][0].toModelIndex().row(), 4711);
  EXPECT_EQ(changes[0][1].toModelIndex().row(), 4712);
  EXPECT_EQ(changes[1][0].toModelIndex().row(), 9000);
  EXPECT_EQ(changes[1][1].toModelIndex().row(), 9000);
  EXPECT_EQ(model.data(model.index(4712, TFileListModel::colStatus)).toString(), "Done");
  // Jobs added or removed rebuild the rows.
  jobs.pop_back();
  model.SetJobs(jobs);
  // Removing one job changes the row count, so the model resets once instead of reporting changed
  // rows.
  EXPECT_EQ(resets.count(), 1);
  EXPECT_EQ(model.rowCount(), 9999);
}

}  // namespace
}  // namespace qnbtest
