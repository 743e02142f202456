// The bit rate the window shows, the size it estimates and the bit rate the
// encoder is asked for are one and the same.
#include <QLineEdit>
#include <QSlider>

#include "MediaFixtures.h"
#include "WindowTestSupport.h"
#include "engine/ConversionRecipe.h"
#include "ui/panels/OptionsPanel.h"

namespace qnbtest {
namespace {

class BitrateAgreementTest : public WindowTest {};

TEST_F(BitrateAgreementTest, ShownEstimatedAndEncodedBitRatesAgree) {
  const fs::path tone = dir / "tone.wav";
  fs::copy_file(ToneWav(2.0, 44100, 2), tone);
  Open(nullptr, {QString::fromStdString(tone.string())});
  ASSERT_TRUE(
      WaitUntil([&] { return View().JobCount == 1 && View().Jobs[0].Probed; }, kListWaitMs));
  auto* slider = window->findChild<QSlider*>("AudioBitrateTrackBar");
  auto* edit = window->findChild<QLineEdit*>("AudioBitrateEdit");
  ASSERT_TRUE(slider && edit);

  const struct {
    std::uint8_t format;
    int chosen;  // a profile's bit rate, outside the format's range or not
    int used;    // what the box shows, the estimate counts and the encoder gets
  } cases[] = {
      {qnb::ffMP3, 20, 48}, {qnb::ffMP3, 400, 320}, {qnb::ffMP3, 96, 96}, {qnb::ffAAC, 16, 48},
      {qnb::ffOpus, 4, 6},  {qnb::ffOpus, 24, 24},  {qnb::ffOGG, 96, 96}, {qnb::ffOriginal, 8, 48},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.format) + " at " + std::to_string(c.chosen));
    qnb::TComprParams p;
    p.FileFormat = c.format;
    p.AudioBitrate = c.chosen;
    window->ApplyParams(p);
    EXPECT_EQ(slider->value(), c.used);
    EXPECT_EQ(edit->text(), QString::number(c.used));
    const qnb::TEngineSnapshot s = window->Engine().Snapshot(false);
    const qnb::TFileItem& job = s.Selected;
    ASSERT_EQ(s.SelectedIndex, 0);
    const qnb::TOutputFormat* row = qnb::FindOutputFormat(c.format);
    ASSERT_NE(row, nullptr);
    const std::int64_t bitsPerSecond =
        std::int64_t(c.used) * 1000 + std::int64_t(row->EstimateOverheadKbps) * 1000;
    EXPECT_EQ(s.SelectedEstimate, bitsPerSecond / 8 * job.DurationMs / 1000);
    // The engine keeps the profile's own value; the recipe asks the
    // encoder for the one shown (the tone's shape takes each as it is).
    const qnb::TComprParams settings = window->Engine().CurrentSettings();
    EXPECT_EQ(settings.AudioBitrate, c.chosen);
    const qnb::TConversionRecipe recipe =
        qnb::BuildRecipe(settings, job, "/tmp/x.out", window->Engine().CurrentCodecMap(),
                         window->Engine().Encoder());
    EXPECT_NE(recipe.Output.Options.find("-b:a " + std::to_string(c.used * 1000) + " "),
              std::string::npos)
        << recipe.Output.Options;
  }
}

}  // namespace
}  // namespace qnbtest
