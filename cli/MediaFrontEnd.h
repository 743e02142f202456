// quenbrel-media: the media conversion component on the command line.
//
// Its arguments are the component's own option language: options before an
// "-i FILE" belong to that input, options after the last input belong to the
// output, which is the last argument. It runs one task on the calling thread
// and prints the component's log, its progress and the final statistics.
#pragma once

#include <string>
#include <vector>

#include "media/component/PreviewSink.h"

namespace qnb::cli {

struct TMediaInput {
  std::string File;
  std::string Options;  // one option string, quoted for the component
};

struct TMediaCommand {
  std::vector<TMediaInput> Inputs;
  std::string Output;
  std::string OutputOptions;
  bool Overwrite = false;  // "-y"
  bool Preview = false;    // "-preview": show the pictures while converting
  bool Help = false;
  std::string Error;  // why the arguments cannot run; empty when they can
};

// Splits the arguments (without the program name) into inputs and output.
TMediaCommand ParseMediaCommand(const std::vector<std::string>& args);

// One argument as the component's option strings quote it.
std::string QuoteOptionArgument(const std::string& arg);

// The whole program: exit status 0 only when the conversion succeeded.
// previewWindows: makes the windows of -preview (none: -preview is refused).
int RunMediaFrontEnd(const std::vector<std::string>& args,
                     const TPreviewSinkFactory& previewWindows = nullptr);

// Whether the arguments ask for the preview window.
bool WantsPreview(const std::vector<std::string>& args);

}  // namespace qnb::cli
