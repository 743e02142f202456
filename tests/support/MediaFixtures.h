// Media fixtures for the tests: real files of many formats, made on demand.
//
// Every function returns the path of a file made with the given parameters
// inside one temporary folder per test process; a second call with the same
// parameters returns the same file without making it again. The files are
// made once per build (those many suites share by the build itself, through
// qnb_make_fixtures) and linked into each process's folder, so tests must
// not change the files they are given (copy them first). Thread-safe.
//
// WAV is written by test code, MP3/OGG/FLAC by Debian's lame, oggenc and flac,
// the other formats by our own encoder through the library slots (the loader
// loads the libraries on first use). A function that cannot make its file
// throws std::runtime_error with the reason; callers that depend on an
// optional tool check HaveMediaTools() first.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "Fixtures.h"

namespace qnbtest {

// The parameters a fixture was made with; tests compare probe results with them.
struct AudioShape {
  int sampleRate = 44100;
  int channels = 2;
  double seconds = 1.0;
  int kbps = 128;  // nominal bit rate of lossy formats (VBR: quality instead)
};

enum class LibAudioFormat {
  AacAdts,     // .aac, ADTS stream, "aac"
  AacM4a,      // .m4a, MP4 container, "aac"
  AmrNb,       // .amr, "libopencore_amrnb"; 8000 Hz mono only
  MkvVorbis,   // .mkv, Matroska with "libvorbis"
  WebmVorbis,  // .webm, WebM with "libvorbis"
  WmaAsf,      // .wma, ASF with "wmav2"
  MkvMp3,      // .mkv, Matroska with "libmp3lame"
  MkvOpus,     // .mkv, Matroska with "libopus"; 48 kHz only
  MkvFlac,     // .mkv, Matroska with "flac"
  MkvPcm,      // .mkv, Matroska with "pcm_s16le"
  WebmOpus,    // .webm, WebM with "libopus"; 48 kHz only
  Mp4Aac,      // .mp4, MP4 with "aac"
};

enum class VideoContainer {
  Avi,  // .avi, "mpeg4" video; audio "libmp3lame"
  Mkv,  // .mkv, "mjpeg" video; audio "libvorbis"
  Mp4,  // .mp4, "mpeg4" video; audio "aac"
};

enum class BrokenKind {
  EmptyMp3,              // zero bytes, named .mp3
  TextAsWav,             // plain text named .wav
  Mp3CutInHalf,          // first half of a tagged CBR MP3
  WavShortData,          // WAV header claims ten times the data that follows
  GarbageInMiddle,       // MP3 with random bytes over its middle third
  TruncatedHeader,       // only the first 20 bytes of a WAV
  NonFiniteWav,          // 1-second stereo float WAV with NaN, infinite and huge samples
  M4aZeroTimescale,      // 3-second AAC M4A whose media timescale is 0
  M4aHugeSampleSize,     // 3-second AAC M4A whose sample-size atom gives every sample 2 GB
  SilentAmrNb,           // 10 seconds of silence as AMR-NB by sox (comfort-noise frames); needs sox
  AmrNbWithPauses,       // AMR-NB by sox: 1 s tone, 3 s silence, twice (8 s); needs sox
  ChainedOgg,            // two Ogg Vorbis files one after the other, 1.0 s and 1.5 s; needs oggenc
  Mp3WithoutFrameCount,  // VBR MP3 without its frame-count header: 2 s silence, 8 s tone; needs
                         // lame
};

// Whether lame, oggenc and flac are installed.
bool HaveMediaTools();

// WAV by test code (8, 16 or 24 bits; any channel count and rate).
fs::path WavFile(const ToneShape& shape);
// A 16-bit tone of that length, rate and channel count.
fs::path ToneWav(double seconds, int sampleRate = 44100, int channels = 2);

// MP3 by lame, with an ID3v2 tag (title "Fixture Title", artist "Fixture Artist",
// album "Fixture Album", year 2001, track 7). CBR at shape.kbps, or VBR (-V 4).
fs::path Mp3File(const AudioShape& shape, bool vbr = false);

// A 16x16 RGB picture as a PNG file (a colour gradient, same bytes every time).
fs::path CoverPng();
// MP3 by lame like Mp3File (CBR), with CoverPng() as its front cover (--ti).
fs::path Mp3WithCoverFile(const AudioShape& shape);

// OGG Vorbis by oggenc at shape.kbps nominal; FLAC by flac (16 bits).
fs::path OggFile(const AudioShape& shape);
fs::path FlacFile(const AudioShape& shape);
// Ogg Opus by opusenc at shape.kbps (it resamples any rate to 48 kHz and
// records the input rate); needs opus-tools.
fs::path OpusFile(const AudioShape& shape);

// The tags the tagged fixtures carry, as title|artist|album.
extern const char* const FixtureTags;
// Tagged sources by the tools: Vorbis comments by oggenc, Opus comments by
// opusenc, ID3v2 by lame, FLAC's Vorbis comments by flac (all tools must be
// present, opus-tools among them).
fs::path TaggedOggFile(const AudioShape& shape);
fs::path TaggedOpusFile(const AudioShape& shape);
fs::path TaggedFlacFile(const AudioShape& shape);

// Audio-only files made with the libraries.
fs::path LibAudioFile(LibAudioFormat format, const AudioShape& shape);

// A video (320x240, 25 fps moving picture) with one audio stream, or without
// one when withAudio is false.
fs::path VideoFile(VideoContainer container, bool withAudio, double seconds = 2.0,
                   const AudioShape& audio = {});

// A one-second 320x240 25 fps video (MJPEG in Matroska, no audio) with a
// DVD subtitle stream: an opaque white box shown from 0.4 s to 0.8 s.
struct SubtitleBox {
  double start = 0.4, end = 0.8;
  int x = 40, y = 160, width = 120, height = 40;
};
fs::path VideoWithPictureSubtitles();

// Broken and unusual inputs.
fs::path BrokenFile(BrokenKind kind);

// The first `bytes` bytes of a fixture.
fs::path CutFile(const fs::path& file, std::uintmax_t bytes);

// A folder holding the compiled locale LANGUAGE.CHARSET (for LOCPATH), made
// by localedef.
fs::path LocaleFolder(const std::string& language, const std::string& charset);
// The folder a shell script writes its files into (`sh SCRIPT FOLDER`), made
// anew when the script's text changes. To be read, never written into.
fs::path ScriptFolder(const fs::path& script);

// A file or folder a test makes by a recipe of its own (a script, a tool
// run over a fixture), made once per build like the fixtures above: `make`
// writes it at the path it is given. `name` must change with the recipe
// (HashOf gives it a part that does). A stored file is linked into the
// process's folder like a fixture; a stored folder is handed out where it
// lies, to be read and never written into.
fs::path StoredFile(const std::string& name, const std::function<void(const fs::path&)>& make);
fs::path StoredFolder(const std::string& name, const std::function<void(const fs::path&)>& make);
// Sixteen hex digits that change with `text`.
std::string HashOf(const std::string& text);

// The extension (with ".") and the encoder of each library format.
std::string Extension(LibAudioFormat format);
std::string EncoderName(LibAudioFormat format);

}  // namespace qnbtest
