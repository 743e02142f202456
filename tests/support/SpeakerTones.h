// Multichannel WAV files with one tone per speaker, and which tone a
// decoded file holds on which channel. Reads and writes WAV by itself, so a
// test can check channel routing with any decoder that writes WAV (opusdec,
// oggdec, flac, sox). Any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qnbtest {

// The tone of a speaker (one bit of a WAV channel mask), in Hz: each
// speaker its own, low for the LFE.
double SpeakerToneHz(std::uint64_t speaker);

// A 16-bit WAVE_FORMAT_EXTENSIBLE file with this channel mask, each channel
// carrying its speaker's tone; with named false the header's mask is 0 (no
// layout named, as sox writes odd channel counts).
void WriteSpeakerWav(const std::filesystem::path& file, std::uint64_t mask, int sampleRate,
                     double seconds, bool named = true);

struct DecodedChannels {
  std::uint64_t mask = 0;  // the WAV's mask; for plain mono and stereo files FC and FL|FR
  int sampleRate = 0;
  std::vector<std::vector<double>> samples;  // per channel, -1..1
};

// Reads a 16-bit PCM WAV (plain or extensible); throws std::runtime_error.
DecodedChannels ReadWavChannels(const std::filesystem::path& file);

// The strength of a tone in a channel (Goertzel over the whole channel),
// relative to a full-scale sine.
double ToneLevel(const std::vector<double>& channel, int sampleRate, double hz);

// Where each speaker of `source` went in `decoded`: "" when every speaker's
// tone is the loudest one on the channel of the same speaker (a side
// speaker may stand for the back one of the same side and the other way
// round) and at least 20 dB quieter on every other channel; else a text
// that names what went where.
std::string RoutingFaults(std::uint64_t source, const DecodedChannels& decoded);

}  // namespace qnbtest
