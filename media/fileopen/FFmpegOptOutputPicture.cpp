// The `picture_comment` option: an input's attached picture (cover art)
// written as a METADATA_BLOCK_PICTURE comment of the output's audio streams,
// the way Ogg files (Vorbis, Opus) carry a cover: their muxer has no place
// for a picture stream, but writes every tag of a stream as a comment.
#include <QByteArray>
#include <cstdint>
#include <cstdlib>

#include "media/fileopen/FFmpegOptOpen.h"
#include "media/loader/FFApi.h"

namespace qnb::fileopen {
namespace {

constexpr std::uint32_t kFrontCover = 3;  // picture type of the FLAC and ID3 lists

void Put32(QByteArray& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.append(char((value >> shift) & 0xFF));
}

void PutText(QByteArray& out, const std::string& text) {
  Put32(out, std::uint32_t(text.size()));
  out.append(text.data(), qsizetype(text.size()));
}

std::string MimeType(AVCodecID id) {
  const AVCodecDescriptor* desc = ff::avcodec_descriptor_get(id);
  if (desc && desc->mime_types && desc->mime_types[0]) return desc->mime_types[0];
  return "image/";
}

// Bits per pixel of the decoded picture; 0 when unknown.
std::uint32_t ColourDepth(const AVCodecParameters* par) {
  const AVPixFmtDescriptor* desc =
      par->format >= 0 ? ff::av_pix_fmt_desc_get(AVPixelFormat(par->format)) : nullptr;
  if (!desc) return 0;
  std::uint32_t bits = 0;
  for (int i = 0; i < desc->nb_components; ++i) bits += std::uint32_t(desc->comp[i].depth);
  return bits;
}

// A FLAC picture block, big-endian: type, MIME type, description, width,
// height, depth, colour count (0: not indexed) and the picture's own bytes.
QByteArray PictureBlock(const AVStream* st) {
  const AVCodecParameters* par = st->codecpar;
  QByteArray block;
  Put32(block, kFrontCover);
  PutText(block, MimeType(par->codec_id));
  PutText(block, DictValue(st->metadata, "title"));
  Put32(block, std::uint32_t(std::max(par->width, 0)));
  Put32(block, std::uint32_t(std::max(par->height, 0)));
  Put32(block, ColourDepth(par));
  Put32(block, 0);
  Put32(block, std::uint32_t(st->attached_pic.size));
  block.append(reinterpret_cast<const char*>(st->attached_pic.data), st->attached_pic.size);
  return block;
}

// The stream that "file:specifier" names; raises when it names no stream.
const AVStream* NamedInputStream(TCustomFFmpegOpt& task, const std::string& text) {
  char* rest = nullptr;
  const long file = std::strtol(text.c_str(), &rest, 0);
  if (rest == text.c_str() || file < 0 || file >= long(task.InputFiles.size()))
    task.RaiseFatal(Format("Invalid input file index in picture_comment %s.", text.c_str()));
  const char* specifier = *rest == ':' ? rest + 1 : rest;
  AVFormatContext* ic = task.InputFiles[file]->Context.get();
  for (unsigned i = 0; i < ic->nb_streams; ++i)
    if (MatchStreamSpecifier(ic, ic->streams[i], specifier) == 1) return ic->streams[i];
  task.RaiseFatal(Format("picture_comment %s matches no stream.", text.c_str()));
}

}  // namespace

void ApplyPictureComment(TCustomFFmpegOpt& task, TFileOptions& o, AVFormatContext* oc) {
  if (o.PictureComment.empty()) return;
  const AVStream* st = NamedInputStream(task, o.PictureComment);
  if (!(st->disposition & AV_DISPOSITION_ATTACHED_PIC) || st->attached_pic.size <= 0) {
    Log(task, llWarning,
        Format("Stream %s carries no attached picture; no picture comment written.",
               o.PictureComment.c_str()));
    return;
  }
  const QByteArray text = PictureBlock(st).toBase64();
  for (unsigned i = 0; i < oc->nb_streams; ++i)
    if (oc->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
      ff::av_dict_set(&oc->streams[i]->metadata, "METADATA_BLOCK_PICTURE", text.constData(), 0);
}

}  // namespace qnb::fileopen
