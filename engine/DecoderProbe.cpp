/*
 * Adapts a decoder to the probe port. Loading and closing pass straight through. Each query first
 * requires a loaded file and raises std::runtime_error("file not loaded.") otherwise. It then
 * copies the decoder's answer into the port's records.
 */
#include "engine/DecoderProbe.h"

#include <stdexcept>

namespace qnb {

void TDecoderProbe::RequireFile() const {
  if (!decoder_.Loaded()) throw std::runtime_error("file not loaded.");
}

bool TDecoderProbe::LoadFile(const TPathFileName& fileName) { return decoder_.LoadFile(fileName); }

std::string TDecoderProbe::FormatShortName() {
  RequireFile();
  return decoder_.FormatShortName();
}

std::int64_t TDecoderProbe::FileSize() {
  RequireFile();
  return decoder_.FileSize();
}

std::int64_t TDecoderProbe::DurationUs() {
  RequireFile();
  return decoder_.GetFileStreamInfo().Duration;
}

TProbeAudioInfo TDecoderProbe::FirstAudioStream() {
  RequireFile();
  // Without an audio stream this default record is returned as is: Channels -1 and CodecText
  // empty.
  TProbeAudioInfo info;
  // A file without sound is an answer here, not an error worth logging.
  if (decoder_.FirstAudioStream() < 0) return info;
  const TAudioStreamInfo a = decoder_.GetAudioStreamInfo(-1);
  info.BitRate = a.BitRate;
  info.Channels = a.Channels;
  info.SampleRate = a.SampleRate;
  info.CodecText = a.CodecName;
  info.BitsPerSample = a.BitsPerSample;
  info.NominalBitRate = a.NominalBitRate;
  info.SoleStream = a.SoleStream;
  return info;
}

TProbeStreams TDecoderProbe::Streams() {
  RequireFile();
  TProbeStreams streams;
  streams.Audio = decoder_.MainAudioStream();
  const int picture = decoder_.AttachedPictureStream();
  // With no attached picture, Picture stays -1 and PictureDamaged false; only the audio index is
  // reported.
  if (picture < 0) return streams;
  streams.PictureDamaged = !decoder_.PictureReadable(picture);
  // A damaged picture is flagged but not named, so Picture stays -1 and PictureBytes 0.
  if (streams.PictureDamaged) return streams;
  streams.Picture = picture;
  streams.PictureBytes = decoder_.AttachedPictureBytes(picture);
  return streams;
}

std::vector<std::pair<std::string, std::string>> TDecoderProbe::TagEntries(int audioStream) {
  RequireFile();
  return decoder_.MetadataEntries(audioStream);
}

}  // namespace qnb
