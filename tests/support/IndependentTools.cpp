/*
 * Asks tools outside the project's own media libraries what they make of a result file. Each
 * helper builds a shell command around the quoted path, captures its output through CommandOutput,
 * and pulls figures out of the text with regular expressions into a ToolLook or plain values. The
 * mutagen helpers write a Python script to a temporary file, choose once per process a Python that
 * can import mutagen, and split the script's NUL-separated output into one answer per file.
 * CoverBytes decodes mediainfo's base64 cover and, for Ogg files, cuts the picture out of its FLAC
 * picture block.
 */
#include "IndependentTools.h"

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <sstream>

#include "Fixtures.h"

namespace qnbtest {
namespace {

// Single quotes let the shell pass a path with spaces as one argument.
std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

// The first group of the first match of pattern in text; empty without one.
std::string Find(const std::string& text, const std::string& pattern) {
  // The regex is built anew on each call; a pattern without a group gives an empty m[1].
  std::smatch m;
  return std::regex_search(text, m, std::regex(pattern)) ? m[1].str() : std::string();
}

// Empty text, from a pattern that found nothing, counts as 0; other text goes to std::stoi, which
// throws when the text does not start with a number.
int Int(const std::string& text) { return text.empty() ? 0 : std::stoi(text); }

// Four bytes from `at` as a big-endian value, e.g. 00 00 01 02 gives 258; b.at throws when fewer
// than four bytes remain.
std::uint32_t Be32(const std::vector<char>& b, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | std::uint8_t(b.at(at + i));
  return v;
}

// The picture inside a FLAC picture block: after type, MIME type,
// description, width, height, depth and colours comes its length and data.
std::vector<char> PictureOfBlock(const std::vector<char>& block) {
  // Skips the 4-byte picture type; each of the next two fields is a 4-byte length followed by that
  // many bytes.
  std::size_t at = 4;
  at += 4 + Be32(block, at);  // MIME type
  at += 4 + Be32(block, at);  // description
  // Width, height, depth and colour count: four 4-byte fields.
  at += 16;
  const std::uint32_t size = Be32(block, at);
  at += 4;
  // The picture must run exactly to the block's end; any other length gives an empty result rather
  // than a partial picture.
  if (at + size != block.size()) return {};
  return std::vector<char>(block.begin() + std::ptrdiff_t(at), block.end());
}

}  // namespace

// popen runs the command through the shell, and only standard output comes back, so callers add
// 2>&1 where they want error text too.
std::string CommandOutput(const std::string& command, int* status) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    if (status) *status = -1;
    return out;
  }
  // Reads in 4096-byte pieces until fread returns 0, at the end of the output or on a read error.
  std::array<char, 4096> buf;
  for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0;)
    out.append(buf.data(), n);
  // pclose waits for the command and returns its wait status; WEXITSTATUS takes the exit code from
  // it, and -1 (no status) is passed on as -1.
  const int rc = pclose(pipe);
  if (status) *status = rc == -1 ? -1 : WEXITSTATUS(rc);
  return out;
}

// Stops at the first missing program; an empty list gives true.
bool HavePrograms(std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (!HaveProgram(name)) return false;
  return true;
}

ToolLook OpusLook(const fs::path& file) {
  ToolLook look;
  int status = 0;
  // Standard error is merged, so warnings land in look.text, where the ok check below searches for
  // WARNING.
  look.text = CommandOutput("opusinfo " + Quote(file) + " 2>&1", &status);
  // opusinfo prints the length as minutes and seconds, e.g. 1m:02.500s: the part before m: gives
  // 1*60 and the rest 2.5, so seconds is 62.5. Without a match seconds stays 0.
  const std::string length = Find(look.text, R"(Playback length: (\d+m:\d+\.\d+)s)");
  const auto colon = length.find("m:");
  if (colon != std::string::npos)
    look.seconds = std::stoi(length.substr(0, colon)) * 60 + std::stod(length.substr(colon + 2));
  look.channels = Int(Find(look.text, R"(Channels: (\d+))"));
  look.sampleRate = Int(Find(look.text, R"(Original sample rate: (\d+) Hz)"));
  int decoded = 0;
  // Decodes the whole file to /dev/null only for its exit status; the output is dropped.
  CommandOutput("opusdec --quiet " + Quote(file) + " /dev/null 2>&1", &decoded);
  look.ok = status == 0 && decoded == 0 && look.text.find("WARNING") == std::string::npos;
  return look;
}

ToolLook FlacLook(const fs::path& file) {
  ToolLook look;
  int tested = 0, shown = 0;
  // flac -t decodes without writing a file, and -s keeps it quiet, so the text holds little beyond
  // errors.
  look.text = CommandOutput("flac -t -s " + Quote(file) + " 2>&1", &tested);
  const std::string figures = CommandOutput(
      "metaflac --show-sample-rate --show-channels --show-bps --show-total-samples " + Quote(file),
      &shown);
  look.text += figures;
  // metaflac prints one figure per line in the order asked for: rate, channels, bits, total
  // samples. sscanf reads the first three across the line breaks, and a field stays 0 where
  // parsing stops early.
  std::sscanf(figures.c_str(), "%d %d %d", &look.sampleRate, &look.channels, &look.bitsPerSample);
  // Total samples is the fourth number; e.g. 132300 at 44100 Hz gives 3.0 s. A zero or unread rate
  // leaves seconds at 0.
  const std::string total = Find(figures, R"(\d+\s+\d+\s+\d+\s+(\d+))");
  if (look.sampleRate > 0 && !total.empty()) look.seconds = std::stod(total) / look.sampleRate;
  look.ok = tested == 0 && shown == 0;
  return look;
}

ToolLook AacLook(const fs::path& file) {
  ToolLook look;
  int status = 0;
  // faad decodes every frame (the sound goes nowhere) and reports errors;
  // it widens mono to stereo, so the shape comes from mediainfo.
  look.text = CommandOutput("faad -o /dev/null " + Quote(file) + " 2>&1", &status);
  // The answer comes as duration in milliseconds, channels and rate joined by |, e.g.
  // 3000|2|44100.
  const std::string shape = MediainfoText(file, "Audio;%Duration%|%Channel(s)%|%SamplingRate%");
  look.text += "\nmediainfo: " + shape;
  // The duration may be empty (ADTS), hence \d* and the empty check; 3000 gives 3.0 s.
  const std::string ms = Find(shape, R"(^(\d*)\|)");
  look.seconds = ms.empty() ? 0 : std::stoi(ms) / 1000.0;
  look.channels = Int(Find(shape, R"(^\d*\|(\d+)\|)"));
  look.sampleRate = Int(Find(shape, R"(\|(\d+)$)"));
  // ok needs faad's exit status 0, no Error in either tool's text, and a channel count, so an
  // empty mediainfo answer fails it.
  look.ok = status == 0 && look.text.find("Error") == std::string::npos && look.channels > 0;
  return look;
}

std::string MediainfoText(const fs::path& file, const std::string& inform) {
  // Trailing CR and LF are trimmed so callers can compare exact strings.
  std::string text = CommandOutput("mediainfo --Inform='" + inform + "' " + Quote(file));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

std::vector<double> GstKeyFrameTimes(const fs::path& file) {
  // parsebin hands on parsed packets; -v with fakesink silent=false prints a chain line with pts
  // and flags for every buffer.
  const std::string text = CommandOutput("gst-launch-1.0 -v filesrc location=" + Quote(file) +
                                         " ! parsebin ! fakesink silent=false sync=false 2>&1");
  std::vector<double> times;
  // Groups 1 to 3 are the hours, minutes and seconds of the pts; group 4 is the flag names after
  // the hex flag value, up to the next comma or parenthesis.
  const std::regex buffer(R"(chain .*pts: (\d+):(\d+):(\d+\.\d+),.*flags: [0-9a-f]+([^,)]*))");
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, buffer)) continue;
    if (m[4].str().find("delta-unit") != std::string::npos) continue;
    // e.g. 0:01:02.500000000 gives 0 + 60 + 2.5 = 62.5.
    times.push_back(std::stoi(m[1]) * 3600.0 + std::stoi(m[2]) * 60.0 + std::stod(m[3]));
  }
  // Sorted so the result is ascending whatever order the lines came in.
  std::sort(times.begin(), times.end());
  return times;
}

std::vector<std::vector<unsigned char>> GstGreyRegion(const fs::path& file, int frameWidth,
                                                      int frameHeight, int x, int y, int width,
                                                      int height) {
  // videocrop takes margins, so right and bottom are the frame size less the region's far edge;
  // e.g. a 64x48 frame with a 16x8 region at (8,4) gives left 8, top 4, right 40, bottom 36.
  const std::string crop = "videocrop left=" + std::to_string(x) + " top=" + std::to_string(y) +
                           " right=" + std::to_string(frameWidth - x - width) +
                           " bottom=" + std::to_string(frameHeight - y - height);
  int status = -1;
  // The grey pictures go raw to standard output through fdsink; standard error is discarded so it
  // cannot mix with the bytes.
  const std::string data =
      CommandOutput("gst-launch-1.0 -q filesrc location=" + Quote(file) +
                        " ! matroskademux name=d d.video_0 ! decodebin ! videoconvert ! " + crop +
                        " ! videoconvert ! video/x-raw,format=GRAY8 ! fdsink fd=1 2>/dev/null",
                    &status);
  const std::size_t size = std::size_t(width) * height;
  std::vector<std::vector<unsigned char>> frames;
  // A failed pipeline or an empty region gives no frames; below, a trailing partial block is
  // dropped.
  if (status != 0 || size == 0) return frames;
  for (std::size_t at = 0; at + size <= data.size(); at += size)
    frames.emplace_back(data.begin() + std::ptrdiff_t(at),
                        data.begin() + std::ptrdiff_t(at + size));
  return frames;
}

namespace {

// Base64 text decoded up to its end or its first character of another kind.
std::vector<char> FromBase64(const std::string& text) {
  // Each character adds 6 bits, and each time 8 or more are pending the top byte is emitted; e.g.
  // four characters give 24 bits and three bytes, two give 12 bits and one byte with 4 bits
  // unused. '=' padding stops the loop like any other non-digit.
  static const std::string digits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<char> bytes;
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    const std::size_t value = digits.find(c);
    if (value == std::string::npos) break;
    // At most 14 bits are ever needed here, so older bits shifting out of the 32-bit value do no
    // harm.
    bits = (bits << 6) | std::uint32_t(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes.push_back(char((bits >> count) & 0xFF));
    }
  }
  return bytes;
}

}  // namespace

std::vector<char> CoverBytes(const fs::path& file) {
  // The container's name and the picture from one run of mediainfo.
  const std::string text = CommandOutput(
      "mediainfo --Cover_Data=base64 --Inform='General;%Format%\\n%Cover_Data%' " + Quote(file));
  // The format comes on the first line and the base64 cover after the newline; without a newline
  // there is no cover to read.
  const std::size_t line = text.find('\n');
  if (line == std::string::npos) return {};
  std::vector<char> bytes = FromBase64(text.substr(line + 1));
  // Ogg files hand over the comment's whole picture block.
  if (text.compare(0, line, "Ogg") == 0 && bytes.size() > 32) return PictureOfBlock(bytes);
  return bytes;
}

std::vector<char> PcmBytes(const fs::path& file, int bits) {
  // sox writes raw signed little-endian samples of the given width to standard output ('-'); its
  // errors are discarded, so a failure shows as empty or short data.
  const std::string data = CommandOutput("sox " + Quote(file) + " -t raw -e signed -L -b " +
                                         std::to_string(bits) + " - 2>/dev/null");
  return std::vector<char>(data.begin(), data.end());
}

std::vector<char> FileBytes(const fs::path& file) {
  // A missing file gives an empty vector.
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

namespace {

// Debian's Python, which python3-mutagen extends, also where another
// python3 comes first on the PATH.
const char* MutagenPython() {
  // Chosen once per process by trying to import mutagen: /usr/bin/python3 first, then whatever
  // python3 the PATH finds; an empty string when neither can.
  static const char* const python =
      RunCommand("/usr/bin/python3 -c 'import mutagen' >/dev/null 2>&1") == 0 ? "/usr/bin/python3"
      : RunCommand("python3 -c 'import mutagen' >/dev/null 2>&1") == 0        ? "python3"
                                                                              : "";
  return python;
}

}  // namespace

// An empty string from MutagenPython means no usable Python.
bool HaveMutagen() { return *MutagenPython() != '\0'; }

namespace {

// The script runs with mutagen imported, `paths` set to the files and
// `path` to the first.
std::string RunMutagenOver(const std::vector<fs::path>& files, const std::string& script,
                           int* status) {
  // arguments passes the quoted paths to the script; names only feeds the hash in the script
  // file's name.
  std::string arguments, names;
  for (const fs::path& file : files) {
    arguments += " " + Quote(file);
    names += file.string() + "\n";
  }
  // The name hashes the files together with the script, so runs with different inputs write
  // different script files.
  const fs::path code =
      fs::temp_directory_path() /
      ("qnbtest-mutagen-" + std::to_string(std::hash<std::string>()(names + script)) + ".py");
  {
    // Closing the stream at the end of the block flushes the script before Python reads it.
    std::ofstream out(code);
    out << "import sys, mutagen\npaths = sys.argv[1:]\npath = paths[0] if paths else ''\n"
        << script << "\n";
  }
  const std::string output =
      CommandOutput(std::string(MutagenPython()) + " " + Quote(code) + arguments + " 2>&1", status);
  // A failed removal is ignored; the output is returned either way.
  std::error_code ec;
  fs::remove(code, ec);
  return output;
}

}  // namespace

std::string RunMutagen(const fs::path& file, const std::string& script, int* status) {
  return RunMutagenOver({file}, script, status);
}

std::vector<std::string> MutagenTags(const std::vector<fs::path>& files) {
  // Easy keys for ID3, MP4 and Vorbis comments; ASF names its own. One
  // Python for all files: its start costs more than the reading.
  static const char* const script = R"(
def tags_of(path):
    try:
        f = mutagen.File(path, easy=True)
    except Exception as e:
        return "unreadable: %s" % e
    if f is None:
        return "unreadable: no tags reader"
    tags = f.tags or {}
    def first(*keys):
        for k in keys:
            if k in tags:
                v = tags[k]
                v = v[0] if isinstance(v, list) else v
                return str(v)
        return ""
    return "|".join([first("title", "Title"), first("artist", "Author"),
                     first("album", "WM/AlbumTitle")])
for p in paths:
    sys.stdout.write(tags_of(p).rstrip("\n") + "\0"))";
  // No status is asked for: a failing script shows in its text. Answers are split at each NUL, so
  // tags with line breaks stay apart.
  const std::string text = RunMutagenOver(files, script, nullptr);
  std::vector<std::string> tags;
  std::size_t at = 0;
  for (std::size_t end; (end = text.find('\0', at)) != std::string::npos; at = end + 1)
    tags.push_back(text.substr(at, end - at));
  // Whatever the script said beyond the files' tags (a failure) goes with the last.
  if (at < text.size()) tags.push_back("unreadable: " + text.substr(at));
  return tags;
}

std::string MutagenTags(const fs::path& file) {
  const std::vector<std::string> tags = MutagenTags(std::vector<fs::path>{file});
  // Exactly one answer is the file's; none, or an extra error piece, becomes "unreadable: " with
  // the last piece.
  return tags.size() == 1 ? tags[0] : "unreadable: " + (tags.empty() ? "" : tags.back());
}

}  // namespace qnbtest
