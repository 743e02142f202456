// What tools other than our own media libraries say about a result file:
// opus-tools, flac, faad, sox and mediainfo (installed by scripts/setup.sh).
// Each look runs the tool as a subprocess and reads its text; nothing here
// uses the FFmpeg libraries. Any thread.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qnbtest {

// Runs a shell command; its standard output, and its exit status in *status.
std::string CommandOutput(const std::string& command, int* status = nullptr);

// Whether every program of the list is on the PATH.
bool HavePrograms(std::initializer_list<const char*> names);

struct ToolLook {
  bool ok = false;  // the tool read (and, where it can, decoded) the whole file
  int channels = 0;
  int sampleRate = 0;  // Hz
  double seconds = 0;
  int bitsPerSample = 0;  // FLAC only
  std::string text;       // what the tool printed, for failure messages
};

// opusinfo: channels, the encoder's input rate ("Original sample rate") and
// the playback length; ok also needs opusdec to decode the file.
ToolLook OpusLook(const std::filesystem::path& file);
// flac -t (decodes and checks every frame's checksum) and metaflac's figures.
ToolLook FlacLook(const std::filesystem::path& file);
// faad decodes the AAC of an MP4 or ADTS file; mediainfo gives the shape
// (and the length, which it does not know for ADTS).
ToolLook AacLook(const std::filesystem::path& file);

// One mediainfo --Inform text, e.g. "General;%Title%" (no trailing newline).
std::string MediainfoText(const std::filesystem::path& file, const std::string& inform);

// The times (seconds, ascending) of the key-frame packets of a file's video
// as GStreamer's demuxer and parser mark them (buffers without the
// "delta-unit" flag); empty when gst-launch-1.0 cannot read the file.
std::vector<double> GstKeyFrameTimes(const std::filesystem::path& file);

// The grey levels of one region of every picture of a Matroska file's first
// video stream, as GStreamer decodes and crops them: one width x height
// block (width a multiple of 4) per picture, in order; empty on failure.
std::vector<std::vector<unsigned char>> GstGreyRegion(const std::filesystem::path& file,
                                                      int frameWidth, int frameHeight, int x, int y,
                                                      int width, int height);

// The cover picture's bytes as mediainfo reads them from the file (for Ogg
// files out of the METADATA_BLOCK_PICTURE comment); empty when none.
std::vector<char> CoverBytes(const std::filesystem::path& file);

// The samples of a sound file as signed little-endian integers of the given
// width, read by sox (16 or 24 bits).
std::vector<char> PcmBytes(const std::filesystem::path& file, int bits);

std::vector<char> FileBytes(const std::filesystem::path& file);

// Whether a Python 3 with mutagen is installed (python3-mutagen).
bool HaveMutagen();
// Runs a Python script with mutagen imported and `path` set to the file;
// its standard output (and errors), and its exit status in *status.
std::string RunMutagen(const std::filesystem::path& file, const std::string& script,
                       int* status = nullptr);
// The title, artist and album that mutagen reads from a file's tags, as
// "title|artist|album" (empty where one is missing); "unreadable: ..." when
// mutagen cannot read the file.
std::string MutagenTags(const std::filesystem::path& file);
// The same for many files in one run, in their order.
std::vector<std::string> MutagenTags(const std::vector<std::filesystem::path>& files);

}  // namespace qnbtest
