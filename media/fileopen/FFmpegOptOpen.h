// Internal interface of the file-opening units (FFmpegOptInput*.cpp,
// FFmpegOptOutput*.cpp): the steps of OpenInputFile and OpenOutputFile that
// live in their own files. Everything runs on the thread that opens the
// task's files; failures raise FFmpegException through the task.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "media/base/FFLog.h"
#include "media/core/FFmpegRecords.h"
#include "media/options/FFmpegOpt.h"
#include "media/options/FFmpegOptCodecs.h"

namespace qnb::fileopen {

// Logs through the component's logger with the task as sender.
void Log(const TCustomFFmpegOpt& task, TLogLevel level, const std::string& text);

// --- inputs (FFmpegOptInputStreams.cpp)

// The decoder for `st`: the codec name given for it (which also sets the
// stream's codec id), else the decoder registered for its codec id (may be null).
const AVCodec* ChooseDecoder(TCustomFFmpegOpt& task, TFileOptions& o, AVFormatContext* s,
                             AVStream* st);

// One record per stream of `ic`, for the input file that gets index fileIndex.
std::vector<std::shared_ptr<TInputStreamRec>> MakeInputStreams(TCustomFFmpegOpt& task,
                                                               TFileOptions& o, AVFormatContext* ic,
                                                               int fileIndex);

// Writes the extradata of attachment stream `st` to `target` (or its
// "filename" tag when target is empty).
void DumpAttachment(TCustomFFmpegOpt& task, AVStream* st, std::string target, int fileIndex);

// --- outputs (FFmpegOptOutputStreams.cpp, FFmpegOptOutputSelect.cpp,
//     FFmpegOptOutputMeta.cpp, FFmpegOptOutputJoin.cpp)

// The part common to every new output stream: library stream, encoder
// choice (or stream copy), encoder context and its settings, source link.
TOutputStreamRec& NewOutputStream(TCustomFFmpegOpt& task, TFileOptions& o, AVFormatContext* oc,
                                  AVMediaType type, int source);
// Raises the "Filtering and streamcopy cannot be used together" failure.
void CheckCopyWithoutFilters(TCustomFFmpegOpt& task, const TOutputStreamRec& ost);
// The simple-graph description: script text, filter text or defaultText.
std::string OutputFilterText(TCustomFFmpegOpt& task, const TOutputStreamRec& ost,
                             const char* defaultText);

// Stream creators; `source` is an input stream index or -1. The new record
// is appended to the task's output streams.
TOutputStreamRec& NewAudioStream(TCustomFFmpegOpt& task, TFileOptions& o, AVFormatContext* oc,
                                 int source);
TOutputStreamRec& NewVideoStream(TCustomFFmpegOpt& task, TFileOptions& o, AVFormatContext* oc,
                                 int source);
TOutputStreamRec& NewSubtitleStream(TCustomFFmpegOpt& task, TFileOptions& o, AVFormatContext* oc,
                                    int source);
TOutputStreamRec& NewDataStream(TCustomFFmpegOpt& task, TFileOptions& o, AVFormatContext* oc,
                                int source);
TOutputStreamRec& NewAttachmentStream(TCustomFFmpegOpt& task, TFileOptions& o, AVFormatContext* oc,
                                      int source);
// The creator for the media type of input stream `source`; null for a type
// that cannot be mapped.
TOutputStreamRec* NewStreamOfType(TCustomFFmpegOpt& task, TFileOptions& o, AVFormatContext* oc,
                                  AVMediaType type, int source);

// Input streams the automatic selection may choose from (join: file 0 only).
struct TCandidates {
  int first = 0;
  int count = 0;
};
TCandidates SelectionCandidates(const TCustomFFmpegOpt& task, bool join, int fileIndex);
// Whether -vn, -an, -sn or -dn disables the type for the file.
bool TypeDisabled(const TFileOptions& o, AVMediaType type);
// The input stream the automatic selection picks for `type`, or -1.
int ChooseAutomatically(TCustomFFmpegOpt& task, TFileOptions& o, AVFormatContext* oc,
                        TCandidates candidates, AVMediaType type);
// Automatic selection of the best video, audio, subtitle and data streams.
void SelectStreamsAutomatically(TCustomFFmpegOpt& task, TFileOptions& o, AVFormatContext* oc,
                                TCandidates candidates);
// Streams of the `map` entries. Returns 0 or -1 with LastErrorText.
int CreateMappedStreams(TCustomFFmpegOpt& task, TFileOptions& o, AVFormatContext* oc, bool join);
// Attachment streams of the `attach` files.
void CreateAttachmentStreams(TCustomFFmpegOpt& task, TFileOptions& o, AVFormatContext* oc);

// --- complex filter graphs (FFmpegOptOutputGraphs.cpp; the core configures them)

// Every complex-graph output that is neither bound nor labelled becomes an
// output stream; its media type is then not selected automatically.
void BindUnlabeledGraphOutputs(TCustomFFmpegOpt& task, TFileOptions& o, AVFormatContext* oc);
// The complex-graph output with that label becomes an output stream.
// Returns 0 or -1 with LastErrorText.
int BindLabeledGraphOutput(TCustomFFmpegOpt& task, TFileOptions& o, AVFormatContext* oc,
                           const std::string& label);

// Metadata maps, chapters, metadata copies and `metadata` values.
void ApplyMetadata(TCustomFFmpegOpt& task, TFileOptions& o, AVFormatContext* oc,
                   int outputFileIndex);

// The `picture_comment` picture as a METADATA_BLOCK_PICTURE tag of every
// audio stream (FFmpegOptOutputPicture.cpp).
void ApplyPictureComment(TCustomFFmpegOpt& task, TFileOptions& o, AVFormatContext* oc);

// Stream segments of further input files for a joined output. Returns 0 or -1.
int PrepareJoinSegments(TCustomFFmpegOpt& task, TFileOptions& o, AVFormatContext* oc);

}  // namespace qnb::fileopen
