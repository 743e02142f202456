#include "cli/MediaFrontEnd.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "media/component/FFEncode.h"
#include "media/component/FFLogFile.h"

namespace qnb::cli {

namespace fs = std::filesystem;

namespace {

const char* const HelpText =
    "Usage: quenbrel-media [input options] -i INPUT [output options] OUTPUT\n"
    "\n"
    "Runs Quenbrel's media conversion component on one file, outside the window.\n"
    "The arguments are the component's own option language (the option strings\n"
    "that the window's log shows for each job), so a job can be reproduced or\n"
    "scripted exactly: options before -i apply to the input, options after it to\n"
    "the output. Video, audio and subtitles are converted as the options ask.\n"
    "\n"
    "  -i FILE   the input (exactly one); it is only read, never written\n"
    "  -y        replace OUTPUT when it exists (otherwise an existing file is kept\n"
    "            and the run is refused)\n"
    "  -preview  show the output pictures in a small window while converting\n"
    "            (desktop builds only)\n"
    "  --help    this text\n"
    "\n"
    "The component's log, its progress line and the final statistics go to the\n"
    "standard error. The exit status is 0 only when the conversion succeeded.\n"
    "\n"
    "Example: quenbrel-media -i in.mp4 -c:v libx264 -crf 28 -c:a aac out.mp4\n";

void Append(std::string& options, const std::string& arg) {
  if (!options.empty()) options += ' ';
  options += QuoteOptionArgument(arg);
}

bool SameFile(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec);
  return fs::absolute(a, ec).lexically_normal() == fs::absolute(b, ec).lexically_normal();
}

std::string CheckFiles(const TMediaCommand& cmd) {
  for (const TMediaInput& in : cmd.Inputs)
    if (SameFile(in.File, cmd.Output))
      return "The output \"" + cmd.Output + "\" is one of the inputs: it is never written";
  std::error_code ec;
  if (!cmd.Overwrite && fs::exists(cmd.Output, ec))
    return "The output \"" + cmd.Output + "\" exists already; give -y to replace it";
  return {};
}

// One progress line, rewritten in place on a terminal.
void PrintProgress(const TProgressInfo& p) {
  const std::int64_t ms = p.CurrentDuration / 1000;
  std::string line;
  if (p.FrameNumber >= 0)
    line += "frame=" + std::to_string(p.FrameNumber) + " fps=" + std::to_string(p.FPS) + " ";
  char text[160];
  std::snprintf(text, sizeof text, "size=%8lldkB time=%02lld:%02lld:%02lld.%03lld",
                static_cast<long long>(p.CurrentSize / 1024), static_cast<long long>(ms / 3600000),
                static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
                static_cast<long long>(ms % 1000));
  line += text;
  if (p.BitRate >= 0) {
    std::snprintf(text, sizeof text, " bitrate=%6.1fkbits/s", double(p.BitRate));
    line += text;
  }
  std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace

std::string QuoteOptionArgument(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped.
    quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, '\\');
  return quoted + "\"";
}

TMediaCommand ParseMediaCommand(const std::vector<std::string>& args) {
  TMediaCommand cmd;
  std::string pending;
  std::size_t last = args.size();
  for (const std::string& a : args)
    if (a == "--help" || a == "-h" || a == "-help") cmd.Help = true;
  if (cmd.Help) return cmd;
  if (args.empty()) {
    cmd.Error = "No input and no output given (see --help)";
    return cmd;
  }
  cmd.Output = args.back();
  --last;
  for (std::size_t i = 0; i < last; ++i) {
    const std::string& a = args[i];
    if (a == "-y") {
      cmd.Overwrite = true;
    } else if (a == "-preview") {
      cmd.Preview = true;
    } else if (a == "-i") {
      if (i + 1 >= last) {
        cmd.Error = "-i needs a file name";
        return cmd;
      }
      cmd.Inputs.push_back({args[++i], pending});
      pending.clear();
    } else {
      Append(pending, a);
    }
  }
  cmd.OutputOptions = pending;
  if (cmd.Inputs.size() != 1)
    cmd.Error = cmd.Inputs.empty() ? "No input given (-i FILE)"
                                   : "Only one input (-i) can be converted at a time";
  else if (cmd.Output.empty() || cmd.Output[0] == '-')
    cmd.Error = "The last argument must be the output file";
  else
    cmd.Error = CheckFiles(cmd);
  return cmd;
}

bool WantsPreview(const std::vector<std::string>& args) {
  const TMediaCommand cmd = ParseMediaCommand(args);
  return cmd.Error.empty() && cmd.Preview;
}

int RunMediaFrontEnd(const std::vector<std::string>& args,
                     const TPreviewSinkFactory& previewWindows) {
  const TMediaCommand cmd = ParseMediaCommand(args);
  if (cmd.Preview && !previewWindows) {
    std::fprintf(stderr, "quenbrel-media: -preview needs the desktop build\n");
    return 2;
  }
  if (cmd.Help) {
    std::fputs(HelpText, stdout);
    return 0;
  }
  if (!cmd.Error.empty()) {
    std::fprintf(stderr, "quenbrel-media: %s\n", cmd.Error.c_str());
    return 2;
  }
  std::error_code ec;
  const bool outputExisted = fs::exists(cmd.Output, ec);  // before the component opens it
  StartLogFile("/dev/stderr");
  TFFEncoder encoder;
  if (!encoder.LoadLibraries("")) {
    std::fprintf(stderr, "quenbrel-media: %s\n", encoder.LastError.c_str());
    return 1;
  }
  TTerminateInfo result;
  bool ended = false;
  encoder.SetOnTerminate([&](TCustomEncoder*, const TTerminateInfo& info) {
    if (info.TaskIndex < 0) return;
    result = info;
    ended = true;
  });
  encoder.SetOnProgress([](TCustomEncoder*, PProgressInfo info) {
    if (info->TaskIndex < 0 || info->FileIndex < 0) return;
    PrintProgress(*info);
  });
  if (cmd.Preview) {
    encoder.SetPreviewSinkFactory(previewWindows);
    encoder.SetPreview(true);
  }
  TInputOptions input;
  input.Options = cmd.Inputs[0].Options;
  const int task = encoder.AddTask(cmd.Inputs[0].File, &input);
  TOutputOptions output;
  output.Options = cmd.OutputOptions;
  if (task < 0 || encoder.SetOutput(task, cmd.Output, &output) < 0) {
    std::fprintf(stderr, "quenbrel-media: %s\n", encoder.LastError.c_str());
    return 1;
  }
  encoder.StartTask(0);
  encoder.Stop(true);
  if (!ended || !result.Succeeded) {
    std::fprintf(
        stderr, "quenbrel-media: %s\n",
        result.ErrorMessage.empty() ? "The conversion failed" : result.ErrorMessage.c_str());
    // A run that failed half-way leaves a file that looks like a result.
    if (!outputExisted) fs::remove(cmd.Output, ec);
    return 1;
  }
  if (!result.Notice.empty()) std::fprintf(stderr, "quenbrel-media: %s\n", result.Notice.c_str());
  return 0;
}

}  // namespace qnb::cli
