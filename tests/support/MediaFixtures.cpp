/*
 * Makes the media files tests read, once per build where a shared store is configured and
 * otherwise once per process. Each public maker names its file after the shape it asks for and
 * hands Cached a function that writes it. Cached lets one thread per name run that function
 * through OnceByName, writes through a part file and a rename, then hard-links or copies the
 * stored file into this process's temporary folder. Makers call one another; an MP3, for example,
 * first asks for its WAV source. Files come from command-line encoders, from WriteWithLibraries,
 * or from bytes built and patched here, such as a small PNG and the broken files.
 */
#include "MediaFixtures.h"

#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <vector>

#include "MediaWriter.h"

namespace qnbtest {
namespace {

// Fixtures are made once per build: ctest runs every test in a process of
// its own, and remaking the media in each cost more than the tests. The
// build's store (keyed by a hash of the fixture makers' sources) holds each
// file once; every process sees it through a hard link in a folder of its
// own, so that results a test writes beside its sources stay its own.
struct FixtureCache {
  // Guards made and making; the makers themselves run without it.
  std::mutex mutex;
  std::condition_variable settled;  // a name left `making`
  // This process's folder, removed with the cache when the process ends.
  TempDir dir;
  // made: names finished in this process; making: names a thread is making right now.
  std::set<std::string> made, making;
};

FixtureCache& Cache() {
  static FixtureCache cache;
  return cache;
}

// Runs `make` once per process for `name`. Threads wait only for the name
// they ask for, so that one process can make many fixtures side by side;
// the lock is not held while making, since makers call one another.
template <typename Make>
void OnceByName(const std::string& name, Make&& make) {
  FixtureCache& c = Cache();
  {
    std::unique_lock lock(c.mutex);
    // Waits while another thread makes the same name, then returns if that attempt succeeded;
    // after a failure the name is free and this thread tries again.
    c.settled.wait(lock, [&] { return !c.making.count(name); });
    if (c.made.count(name)) return;
    c.making.insert(name);
  }
  // Set only after make returns, so an exception keeps the name out of made.
  bool done = false;
  const auto settle = [&] {
    std::lock_guard lock(c.mutex);
    c.making.erase(name);
    if (done) c.made.insert(name);
    // notify_all, since waiting threads may be waiting for different names.
    c.settled.notify_all();
  };
  try {
    make();
  } catch (...) {
    // Frees the name before rethrowing, so threads waiting for it do not wait forever.
    settle();
    throw;
  }
  done = true;
  settle();
}

fs::path SharedStore() {
#ifdef QNB_FIXTURE_STORE
  // Created once per process; if creation fails the path is empty, and Cached falls back to files
  // made in this process.
  static const fs::path store = [] {
    std::error_code ec;
    fs::create_directories(QNB_FIXTURE_STORE, ec);
    return ec ? fs::path() : fs::path(QNB_FIXTURE_STORE);
  }();
  return store;
#else
  return {};
#endif
}

// Makes `file` by `make`, through a part file so that a failed or
// concurrent attempt never leaves a half-made file under the name.
void MakeAtomically(const fs::path& file, const std::function<void(const fs::path&)>& make) {
  // The part name carries the process id, so two processes making the same file write different
  // part files, and the rename replaces the target in one step.
  const fs::path part =
      file.parent_path() / ("part-" + std::to_string(getpid()) + "-" + file.filename().string());
  try {
    make(part);
  } catch (...) {
    std::error_code ec;
    fs::remove(part, ec);
    throw;
  }
  fs::rename(part, file);
}

// Makes `name` once per build (or per process without a store); a failed
// attempt leaves nothing behind.
fs::path Cached(const std::string& name, const std::function<void(const fs::path&)>& make) {
  // The name keys both the store and this process's folder, so it must be unique to the file's
  // content.
  const fs::path file = Cache().dir / name;
  OnceByName(name, [&] {
    const fs::path store = SharedStore();
    if (store.empty()) {
      MakeAtomically(file, make);
      return;
    }
    const fs::path stored = store / name;
    // Another process may already have stored the file; the check skips making it again, and when
    // two make it at once each rename leaves a whole file.
    if (!fs::exists(stored)) MakeAtomically(stored, make);
    std::error_code ec;
    // A hard link can fail, for instance across file systems; the file is then copied instead.
    fs::create_hard_link(stored, file, ec);
    if (ec) fs::copy_file(stored, file);
  });
  return file;
}

std::string Key(const AudioShape& s) {
  char buf[96];
  // e.g. 44100 Hz, 2 channels, 3 s and 128 kbps give 44100-2-3.000-128; seconds are rounded to
  // three decimals, so shapes that differ only beyond that share a file.
  std::snprintf(buf, sizeof buf, "%d-%d-%.3f-%d", s.sampleRate, s.channels, s.seconds, s.kbps);
  return buf;
}

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

void Run(const std::string& command) {
  // Output is discarded; a non-zero exit becomes an exception naming the command, which
  // MakeAtomically turns into no file.
  if (RunCommand(command + " >/dev/null 2>&1") != 0)
    throw std::runtime_error("fixture command failed: " + command);
}

std::vector<char> ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& file, const std::vector<char>& bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  // Checked after the write, so a file that cannot be opened or written throws.
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

void PutLe32(std::vector<char>& bytes, size_t at, std::uint32_t v) {
  // Little-endian over bytes already present; at() throws past the end.
  for (int i = 0; i < 4; ++i) bytes.at(at + i) = char((v >> (8 * i)) & 0xFF);
}

void PutBe32(std::vector<char>& bytes, std::uint32_t v) {
  // Appends big-endian, e.g. 258 gives 00 00 01 02.
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(char((v >> shift) & 0xFF));
}

std::uint32_t Crc32(const char* data, size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= std::uint8_t(data[i]);
    // Bit by bit without a table: 0u - (crc & 1u) is all ones when the low bit is set, so the
    // constant is XORed in only then.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void PutPngChunk(std::vector<char>& png, const char* type, const std::vector<char>& data) {
  PutBe32(png, std::uint32_t(data.size()));
  // The length counts only the data, while the CRC covers type and data, so the CRC starts after
  // the length field.
  const size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  PutBe32(png, Crc32(png.data() + start, png.size() - start));
}

// The picture's rows in a zlib stream of one stored (uncompressed) block.
std::vector<char> StoredZlib(const std::vector<char>& raw) {
  std::vector<char> z = {0x78, 0x01, 0x01};
  const auto len = std::uint16_t(raw.size());
  // The block's length, then its complement, each 16-bit little-endian; a stored block holds at
  // most 65535 bytes, and GradientPng(16) needs 16 * (1 + 48) = 784.
  for (std::uint16_t v : {len, std::uint16_t(~len)}) {
    z.push_back(char(v & 0xFF));
    z.push_back(char(v >> 8));
  }
  z.insert(z.end(), raw.begin(), raw.end());
  // Adler-32 of the raw bytes, written big-endian at the stream's end.
  std::uint32_t a = 1, b = 0;
  for (char c : raw) {
    a = (a + std::uint8_t(c)) % 65521;
    b = (b + a) % 65521;
  }
  PutBe32(z, (b << 16) | a);
  return z;
}

std::vector<char> GradientPng(int size) {
  std::vector<char> raw;
  for (int y = 0; y < size; ++y) {
    // Each row is a filter byte, then size RGB pixels.
    raw.push_back(0);  // no row filter
    for (int x = 0; x < size; ++x)
      for (int c : {x * 16, y * 16, (x + y) * 8}) raw.push_back(char(c & 0xFF));
  }
  // The fixed signature, then the IHDR, one IDAT and IEND chunks.
  std::vector<char> png = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
  std::vector<char> header;
  PutBe32(header, std::uint32_t(size));
  PutBe32(header, std::uint32_t(size));
  for (char v : {8, 2, 0, 0, 0}) header.push_back(v);  // 8-bit RGB, no interlace
  PutPngChunk(png, "IHDR", header);
  PutPngChunk(png, "IDAT", StoredZlib(raw));
  PutPngChunk(png, "IEND", {});
  return png;
}

void PutBe32(std::vector<char>& bytes, size_t at, std::uint32_t v) {
  // Big-endian in place over bytes already present; at() throws past the end.
  for (int i = 0; i < 4; ++i) bytes.at(at + i) = char((v >> (24 - 8 * i)) & 0xFF);
}

// Where the first atom of this type begins (its size field).
size_t AtomAt(const std::vector<char>& bytes, const char* type) {
  const std::string text(bytes.begin(), bytes.end());
  // The first occurrence of the type's letters counts; the atom starts four bytes earlier at its
  // size field, so a match in the first four bytes is rejected.
  const auto at = text.find(type);
  if (at == std::string::npos || at < 4) throw std::runtime_error(std::string("no atom ") + type);
  return at - 4;
}

// An AAC M4A with one field of its sample table changed.
void PatchM4a(BrokenKind kind, const fs::path& out) {
  // Starts from a 3-second stereo AAC M4A that the libraries wrote.
  auto bytes = ReadAll(LibAudioFile(LibAudioFormat::AacM4a, {44100, 2, 3.0, 128}));
  if (kind == BrokenKind::M4aZeroTimescale) {
    const size_t mdhd = AtomAt(bytes, "mdhd");
    // Size (4) and type (4) come before the version byte at +8; flags and then creation and
    // modification times, 4 bytes each in version 0 and 8 in version 1, put the timescale at +20
    // or +28.
    const bool wide = bytes.at(mdhd + 8) == 1;  // version 1: 64-bit times
    PutBe32(bytes, mdhd + 12 + (wide ? 16 : 8), 0);
  } else {
    // In stsz, size, type and version with flags take 12 bytes, so the sample size field follows.
    PutBe32(bytes, AtomAt(bytes, "stsz") + 12, 0x7fffff00);
  }
  WriteAll(out, bytes);
}

// A 16-bit WAV source for the command-line encoders.
fs::path SourceWav(const AudioShape& s) {
  // Always 16-bit at 440 Hz, so every encoded shape with the same rate, channels and length shares
  // one WAV.
  return WavFile(ToneShape{s.sampleRate, s.channels, 16, s.seconds, 440.0});
}

void MakeBroken(BrokenKind kind, const fs::path& out) {
  switch (kind) {
    case BrokenKind::EmptyMp3:
      WriteAll(out, {});
      break;
    case BrokenKind::TextAsWav: {
      const std::string text = "These are meeting notes, not sound.\nSecond line.\n";
      WriteAll(out, std::vector<char>(text.begin(), text.end()));
      break;
    }
    case BrokenKind::Mp3CutInHalf: {
      auto bytes = ReadAll(Mp3File({44100, 2, 6.0, 128}));
      bytes.resize(bytes.size() / 2);
      WriteAll(out, bytes);
      break;
    }
    case BrokenKind::WavShortData: {
      auto bytes = ReadAll(WavFile(ToneShape{22050, 1, 16, 1.0, 440.0}));
      // A 44-byte header is assumed; the data length claims ten times the bytes present, e.g.
      // 44100 bytes of samples claim 441000, and the RIFF size is 36 more.
      const auto claimed = std::uint32_t((bytes.size() - 44) * 10);
      PutLe32(bytes, 4, 36 + claimed);
      PutLe32(bytes, 40, claimed);
      WriteAll(out, bytes);
      break;
    }
    case BrokenKind::GarbageInMiddle: {
      auto bytes = ReadAll(Mp3File({44100, 2, 6.0, 128}));
      // The fixed seed gives the same garbage on every run; it overwrites the middle third.
      std::mt19937 rng(1234);
      for (size_t i = bytes.size() / 3; i < 2 * bytes.size() / 3; ++i) bytes[i] = char(rng());
      WriteAll(out, bytes);
      break;
    }
    case BrokenKind::TruncatedHeader: {
      auto bytes = ReadAll(WavFile(ToneShape{44100, 2, 16, 0.1, 440.0}));
      // Keeps only the first 20 bytes of the WAV header.
      bytes.resize(20);
      WriteAll(out, bytes);
      break;
    }
    case BrokenKind::NonFiniteWav:
      WriteNonFiniteFloatWav(out, 44100, 2, 1.0);
      break;
    case BrokenKind::M4aZeroTimescale:
    case BrokenKind::M4aHugeSampleSize:
      PatchM4a(kind, out);
      break;
    case BrokenKind::SilentAmrNb:
      // Ten seconds of silence from sox's null input.
      Run("sox -n -r 8000 -c 1 -t amr-nb " + Quote(out) + " trim 0 10");
      break;
    case BrokenKind::AmrNbWithPauses:
      // One second of tone padded with three of silence, repeated once: 8 s.
      Run("sox -n -r 8000 -c 1 -t amr-nb " + Quote(out) + " synth 1 sine 440 pad 0 3 repeat 1");
      break;
    case BrokenKind::ChainedOgg: {
      // Two complete Ogg streams back to back, 1 s then 1.5 s.
      auto bytes = ReadAll(OggFile({44100, 2, 1.0, 96}));
      const auto second = ReadAll(OggFile({44100, 2, 1.5, 96}));
      bytes.insert(bytes.end(), second.begin(), second.end());
      WriteAll(out, bytes);
      break;
    }
    case BrokenKind::Mp3WithoutFrameCount: {
      // Silence makes the smallest frames: an estimate from the first frame
      // takes the file for much longer than it is.
      const fs::path silent = fs::path(out).concat(".silent.mp3");
      const fs::path tone = fs::path(out).concat(".tone.mp3");
      // A 0 Hz tone gives silence; -t leaves out lame's information frame, so the file carries no
      // frame count.
      Run("lame --quiet -t -V 0 " + Quote(WavFile({44100, 2, 16, 2.0, 0.0})) + " " + Quote(silent));
      Run("lame --quiet -t -V 0 " + Quote(WavFile({44100, 2, 16, 8.0, 440.0})) + " " + Quote(tone));
      auto bytes = ReadAll(silent);
      const auto rest = ReadAll(tone);
      bytes.insert(bytes.end(), rest.begin(), rest.end());
      fs::remove(silent);
      fs::remove(tone);
      WriteAll(out, bytes);
      break;
    }
  }
}

}  // namespace

bool HaveMediaTools() {
  // Checked once per process.
  static const bool have = HaveProgram("lame") && HaveProgram("oggenc") && HaveProgram("flac");
  return have;
}

fs::path WavFile(const ToneShape& s) {
  char name[128];
  // The name holds every field of the shape, e.g. wav-44100-2-16-1.000-440.wav.
  std::snprintf(name, sizeof name, "wav-%d-%d-%d-%.3f-%.0f.wav", s.sampleRate, s.channels,
                s.bitsPerSample, s.seconds, s.toneHz);
  return Cached(name, [&](const fs::path& out) { WriteWav(out, s); });
}

fs::path ToneWav(double seconds, int sampleRate, int channels) {
  // The fields not set here keep ToneShape's defaults: 16-bit and 440 Hz.
  ToneShape shape;
  shape.seconds = seconds;
  shape.sampleRate = sampleRate;
  shape.channels = channels;
  return WavFile(shape);
}

fs::path Mp3File(const AudioShape& s, bool vbr) {
  // vbr and cbr files get different names; with vbr the kbps in the name does not reach lame.
  const std::string name = (vbr ? "vbr-" : "cbr-") + Key(s) + ".mp3";
  return Cached(name, [&](const fs::path& out) {
    const std::string rate = vbr ? "-V 4" : "--cbr -b " + std::to_string(s.kbps);
    Run("lame --quiet " + rate +
        " --add-id3v2 --tt 'Fixture Title' --ta 'Fixture Artist' --tl 'Fixture Album'"
        " --ty 2001 --tn 7 " +
        Quote(SourceWav(s)) + " " + Quote(out));
  });
}

fs::path CoverPng() {
  // Made once and shared by every MP3 with a cover.
  return Cached("cover-16.png", [](const fs::path& out) { WriteAll(out, GradientPng(16)); });
}

fs::path Mp3WithCoverFile(const AudioShape& s) {
  return Cached("cover-" + Key(s) + ".mp3", [&](const fs::path& out) {
    Run("lame --quiet --cbr -b " + std::to_string(s.kbps) +
        " --add-id3v2 --tt 'Fixture Title' --ta 'Fixture Artist' --tl 'Fixture Album'"
        " --ty 2001 --tn 7 --ti " +
        Quote(CoverPng()) + " " + Quote(SourceWav(s)) + " " + Quote(out));
  });
}

fs::path OggFile(const AudioShape& s) {
  return Cached("ogg-" + Key(s) + ".ogg", [&](const fs::path& out) {
    Run("oggenc -Q -b " + std::to_string(s.kbps) + " -o " + Quote(out) + " " + Quote(SourceWav(s)));
  });
}

fs::path OpusFile(const AudioShape& s) {
  return Cached("opus-" + Key(s) + ".opus", [&](const fs::path& out) {
    Run("opusenc --quiet --bitrate " + std::to_string(s.kbps) + " " + Quote(SourceWav(s)) + " " +
        Quote(out));
  });
}

// The fixtures' title, artist and album in MutagenTags' title|artist|album form.
const char* const FixtureTags = "Fixture Title|Fixture Artist|Fixture Album";

fs::path TaggedOggFile(const AudioShape& s) {
  return Cached("tagged-ogg-" + Key(s) + ".ogg", [&](const fs::path& out) {
    Run("oggenc -Q -b " + std::to_string(s.kbps) +
        " -t 'Fixture Title' -a 'Fixture Artist' -l 'Fixture Album' -o " + Quote(out) + " " +
        Quote(SourceWav(s)));
  });
}

fs::path TaggedOpusFile(const AudioShape& s) {
  return Cached("tagged-opus-" + Key(s) + ".opus", [&](const fs::path& out) {
    Run("opusenc --quiet --bitrate " + std::to_string(s.kbps) +
        " --title 'Fixture Title' --artist 'Fixture Artist' --album 'Fixture Album' " +
        Quote(SourceWav(s)) + " " + Quote(out));
  });
}

fs::path TaggedFlacFile(const AudioShape& s) {
  return Cached("tagged-flac-" + Key(s) + ".flac", [&](const fs::path& out) {
    Run("flac -s -f -T 'TITLE=Fixture Title' -T 'ARTIST=Fixture Artist' -T 'ALBUM=Fixture Album' "
        "-o " +
        Quote(out) + " " + Quote(SourceWav(s)));
  });
}

fs::path FlacFile(const AudioShape& s) {
  return Cached("flac-" + Key(s) + ".flac", [&](const fs::path& out) {
    Run("flac -s -f --channel-map=none -o " + Quote(out) + " " + Quote(SourceWav(s)));
  });
}

std::string Extension(LibAudioFormat f) {
  switch (f) {
    case LibAudioFormat::AacAdts:
      return ".aac";
    case LibAudioFormat::AacM4a:
      return ".m4a";
    case LibAudioFormat::AmrNb:
      return ".amr";
    case LibAudioFormat::MkvVorbis:
      return ".mkv";
    case LibAudioFormat::WebmVorbis:
      return ".webm";
    case LibAudioFormat::WmaAsf:
      return ".wma";
    case LibAudioFormat::MkvMp3:
    case LibAudioFormat::MkvOpus:
    case LibAudioFormat::MkvFlac:
    case LibAudioFormat::MkvPcm:
      return ".mkv";
    case LibAudioFormat::WebmOpus:
      return ".webm";
    case LibAudioFormat::Mp4Aac:
      return ".mp4";
  }
  // Reached only for a value outside the enumerators listed.
  return {};
}

std::string EncoderName(LibAudioFormat f) {
  switch (f) {
    case LibAudioFormat::AacAdts:
    case LibAudioFormat::AacM4a:
      return "aac";
    case LibAudioFormat::AmrNb:
      return "libopencore_amrnb";
    case LibAudioFormat::MkvVorbis:
    case LibAudioFormat::WebmVorbis:
      return "libvorbis";
    case LibAudioFormat::WmaAsf:
      return "wmav2";
    case LibAudioFormat::MkvMp3:
      return "libmp3lame";
    case LibAudioFormat::MkvOpus:
    case LibAudioFormat::WebmOpus:
      return "libopus";
    case LibAudioFormat::MkvFlac:
      return "flac";
    case LibAudioFormat::MkvPcm:
      return "pcm_s16le";
    case LibAudioFormat::Mp4Aac:
      return "aac";
  }
  return {};
}

fs::path LibAudioFile(LibAudioFormat f, const AudioShape& s) {
  // Entry i is the muxer for the LibAudioFormat of value i, so it must follow that enum's order;
  // the name joins muxer and encoder so formats sharing an extension stay apart.
  static const char* const kMuxers[] = {"adts",     "mp4",      "amr",      "matroska",
                                        "webm",     "asf",      "matroska", "matroska",
                                        "matroska", "matroska", "webm",     "mp4"};
  const std::string muxer = kMuxers[int(f)];
  return Cached(muxer + "-" + EncoderName(f) + "-" + Key(s) + Extension(f),
                [&](const fs::path& out) {
                  LibAudioStream a{EncoderName(f), s.sampleRate, s.channels, s.kbps * 1000LL};
                  if (f == LibAudioFormat::AmrNb) a.bitRate = 12200;  // the codec's own modes only
                  // No video stream and no subtitles.
                  WriteWithLibraries(LibWriteJob{out, muxer, a, std::nullopt, s.seconds, {}});
                });
}

fs::path VideoFile(VideoContainer c, bool withAudio, double seconds, const AudioShape& s) {
  struct Plan {
    const char* muxer;
    const char* ext;
    const char* video;
    const char* audio;
  };
  // Indexed by the VideoContainer's value in the same way.
  static const Plan kPlans[] = {{"avi", ".avi", "mpeg4", "libmp3lame"},
                                {"matroska", ".mkv", "mjpeg", "libvorbis"},
                                {"mp4", ".mp4", "mpeg4", "aac"}};
  const Plan& p = kPlans[int(c)];
  char name[160];
  // Silent videos leave out the audio shape, so they share one name per container and length.
  std::snprintf(name, sizeof name, "video-%s-%.3f-%s%s", p.muxer, seconds,
                withAudio ? Key(s).c_str() : "silent", p.ext);
  return Cached(name, [&](const fs::path& out) {
    LibWriteJob job{out, p.muxer, std::nullopt, LibVideoStream{p.video}, seconds, {}};
    if (withAudio) job.audio = LibAudioStream{p.audio, s.sampleRate, s.channels, s.kbps * 1000LL};
    WriteWithLibraries(job);
  });
}

fs::path VideoWithPictureSubtitles() {
  return Cached("video-dvdsub.mkv", [](const fs::path& out) {
    // The one picture subtitle takes its time and place from SubtitleBox's defaults, on a 1-second
    // mjpeg video.
    const SubtitleBox b;
    LibWriteJob job{out, "matroska", std::nullopt, LibVideoStream{"mjpeg"}, 1.0, {}};
    job.subtitles.push_back(LibSubtitleBox{b.start, b.end, b.x, b.y, b.width, b.height});
    WriteWithLibraries(job);
  });
}

fs::path BrokenFile(BrokenKind kind) {
  // Entry i names the file for the BrokenKind of value i, so it must follow that enum's order.
  static const char* const kNames[] = {"empty.mp3",
                                       "text.wav",
                                       "cut-in-half.mp3",
                                       "short-data.wav",
                                       "garbage.mp3",
                                       "header-only.wav",
                                       "non-finite-float.wav",
                                       "zero-timescale.m4a",
                                       "huge-samples.m4a",
                                       "silence-dtx.amr",
                                       "pauses-dtx.amr",
                                       "chained.ogg",
                                       "vbr-no-frame-count.mp3"};
  return Cached(std::string("broken-") + kNames[int(kind)],
                [&](const fs::path& out) { MakeBroken(kind, out); });
}

fs::path CutFile(const fs::path& file, std::uintmax_t bytes) {
  return Cached("cut" + std::to_string(bytes) + "-" + file.filename().string(),
                [&](const fs::path& out) {
                  auto data = ReadAll(file);
                  // A cut longer than the file keeps all of it; e.g. 1000 bytes of a 500-byte file
                  // keeps 500.
                  data.resize(std::min<std::size_t>(data.size(), bytes));
                  WriteAll(out, data);
                });
}

fs::path StoredFile(const std::string& name, const std::function<void(const fs::path&)>& make) {
  return Cached(name, make);
}

fs::path StoredFolder(const std::string& name, const std::function<void(const fs::path&)>& make) {
  const fs::path store = SharedStore();
  // Folders go straight into the store, or into this process's folder, with no link, so every
  // process shares one copy.
  const fs::path folder = (store.empty() ? Cache().dir.path() : store) / name;
  OnceByName(name, [&] {
    // A folder finished by an earlier run or another process is used as it is.
    if (fs::is_directory(folder)) return;
    const fs::path part = folder.parent_path() / ("part-" + std::to_string(getpid()) + "-" + name);
    std::error_code ec;
    // Clears a part folder an earlier attempt under the same process id left behind.
    fs::remove_all(part, ec);
    try {
      fs::create_directories(part);
      make(part);
    } catch (...) {
      fs::remove_all(part, ec);
      throw;
    }
    // A folder is not replaced by a rename: where another process stored it
    // first, its copy stays and this one goes.
    fs::rename(part, folder, ec);
    if (ec) {
      std::error_code ignored;
      fs::remove_all(part, ignored);
      if (!fs::is_directory(folder)) throw fs::filesystem_error("cannot store", folder, ec);
    }
  });
  return folder;
}

fs::path LocaleFolder(const std::string& language, const std::string& charset) {
  const std::string name = language + "." + charset;
  return StoredFolder("locale-" + name, [&](const fs::path& folder) {
    // localedef compiles the locale into a subfolder named language.charset.
    Run("localedef -i " + language + " -f " + charset + " " + Quote(folder / name));
  });
}

fs::path ScriptFolder(const fs::path& script) {
  const auto text = ReadAll(script);
  if (text.empty()) throw std::runtime_error("cannot read " + script.string());
  // The name includes a hash of the script's text, so a changed script makes a new folder.
  const std::string name =
      script.stem().string() + "-" + HashOf(std::string(text.begin(), text.end()));
  return StoredFolder(
      name, [&](const fs::path& folder) { Run("sh " + Quote(script) + " " + Quote(folder)); });
}

std::string HashOf(const std::string& text) {
  char hex[17];
  // std::hash of the text as 16 lowercase hex digits, zero-padded.
  std::snprintf(hex, sizeof hex, "%016llx",
                static_cast<unsigned long long>(std::hash<std::string>()(text)));
  return hex;
}

}  // namespace qnbtest
