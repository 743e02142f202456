// Makes the media fixtures that many suites share, and the comma locale and
// the loudness sources, into the build's store, several at a time, as a
// build step: made inside the test run, each was made by whichever test
// asked first, one after another, while that test waited. What is not
// listed here is still made on demand.
//   qnb_make_fixtures STAMP   writes STAMP when done; a fixture that cannot
//                             be made (a missing tool) is reported, not fatal
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "MediaFixtures.h"

namespace {

using qnbtest::AudioShape;
using qnbtest::LibAudioFormat;
using Maker = std::function<void()>;

// A file of every command-line and library format at one shape.
void AddEveryFormat(std::vector<Maker>& makers, const AudioShape& s) {
  makers.push_back([s] { qnbtest::Mp3File(s); });
  makers.push_back([s] { qnbtest::OggFile(s); });
  makers.push_back([s] { qnbtest::FlacFile(s); });
  makers.push_back([s] { qnbtest::OpusFile(s); });
  for (LibAudioFormat f : {LibAudioFormat::AacAdts, LibAudioFormat::AacM4a, LibAudioFormat::WmaAsf})
    makers.push_back([f, s] { qnbtest::LibAudioFile(f, s); });
}

std::vector<Maker> Makers() {
  std::vector<Maker> makers;
  // The usual rates, mono at 32 kb/s and stereo at 64 kb/s.
  for (int rate : {8000, 11025, 16000, 22050, 32000, 44100, 48000})
    for (int channels : {1, 2}) AddEveryFormat(makers, {rate, channels, 1.0, channels * 32});
  for (double seconds : {1.0, 1.5, 2.0, 3.0}) AddEveryFormat(makers, {44100, 2, seconds, 128});
  // The short sources of the tag and container tests, in every container.
  for (int rate : {44100, 48000}) {
    const AudioShape s{rate, 2, 0.6, 96};
    AddEveryFormat(makers, s);
    for (LibAudioFormat f :
         {LibAudioFormat::MkvVorbis, LibAudioFormat::WebmVorbis, LibAudioFormat::MkvMp3,
          LibAudioFormat::MkvFlac, LibAudioFormat::MkvPcm, LibAudioFormat::Mp4Aac})
      makers.push_back([f, s] { qnbtest::LibAudioFile(f, s); });
  }
  for (LibAudioFormat f : {LibAudioFormat::MkvOpus, LibAudioFormat::WebmOpus})
    makers.push_back([f] { qnbtest::LibAudioFile(f, {48000, 2, 0.6, 96}); });
  const AudioShape tagged{44100, 2, 0.6, 96};
  makers.push_back([tagged] { qnbtest::TaggedOggFile(tagged); });
  makers.push_back([tagged] { qnbtest::TaggedFlacFile(tagged); });
  makers.push_back([] { qnbtest::TaggedOpusFile({48000, 2, 0.6, 96}); });
  makers.push_back([] { qnbtest::Mp3WithCoverFile({44100, 2, 1.0, 128}); });
  for (auto c :
       {qnbtest::VideoContainer::Avi, qnbtest::VideoContainer::Mkv, qnbtest::VideoContainer::Mp4})
    for (double seconds : {1.0, 2.0}) {
      makers.push_back([c, seconds] { qnbtest::VideoFile(c, true, seconds); });
      makers.push_back([c, seconds] { qnbtest::VideoFile(c, false, seconds); });
    }
  makers.push_back([] { qnbtest::VideoWithPictureSubtitles(); });
  for (int kind = 0; kind <= int(qnbtest::BrokenKind::Mp3WithoutFrameCount); ++kind)
    makers.push_back([kind] { qnbtest::BrokenFile(qnbtest::BrokenKind(kind)); });
  makers.push_back([] { qnbtest::LocaleFolder("de_DE", "UTF-8"); });
  makers.push_back(
      [] { qnbtest::ScriptFolder(QNB_SOURCE_DIR "/tests/cli/make_loudness_sources.sh"); });
  return makers;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qnb_make_fixtures STAMP\n");
    return 2;
  }
  const std::vector<Maker> makers = Makers();
  std::atomic<std::size_t> next{0};
  std::mutex report;
  const auto work = [&] {
    for (std::size_t i; (i = next++) < makers.size();) {
      try {
        makers[i]();
      } catch (const std::exception& e) {
        std::lock_guard lock(report);
        std::fprintf(stderr, "qnb_make_fixtures: %s (the tests make it again)\n", e.what());
      }
    }
  };
  {
    std::vector<std::jthread> workers(std::max(1u, std::thread::hardware_concurrency()));
    for (auto& w : workers) w = std::jthread(work);
  }
  std::ofstream(argv[1]) << makers.size() << " fixtures\n";
  return 0;
}
