// The texts that show a run's state: the status line while a run is active,
// the time line, and the status line between runs with its colour. Shared by
// the window and the command-line program; pure functions of a snapshot.
#pragma once

#include <cstdint>
#include <string>

#include "engine/EngineSnapshot.h"

namespace qnb {

// While running: "Compressing... N% done." for a single-job run, else
// "Batch compressing:.. file N of M;  P% done."; " [PAUSED]" when paused.
std::string RunningStatusText(const TEngineSnapshot& s);
// "hh:mm:ss elapsed;  hh:mm:ss estimated;  hh:mm:ss time left".
std::string RunTimeText(const TEngineSnapshot& s);

struct TStatusLine {
  std::string Text;
  std::uint32_t Rgb = 0;  // 0xRRGGBB
};

// Colour of the status text while a run is active.
constexpr std::uint32_t RunningStatusRgb = 0xFF8000;

// Between runs: the text for the run state (which follows the selected job's
// state outside a run), or "No open files" without jobs. An all-jobs run in
// which every job failed shows the error text, not "Successfully processed:
// 0 files.".
TStatusLine IdleStatusLine(const TEngineSnapshot& s);

// What the current or last run saved: "Saved X of Y (Z %)", X the sources'
// size less what remains of them, Y the sources' size, Z the share ("<1"
// for a little); a run whose results grew says "Grew by X from Y (Z %)".
// Empty when the run converted nothing.
std::string SavingsText(const TEngineSnapshot& s);

}  // namespace qnb
