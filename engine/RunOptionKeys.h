// One declaration per run choice a user makes: the member of TRunOptions it
// sets, the key the window's settings store keeps it under, the command
// line's flag and help text, and for numbers the range a value must lie in.
// The window's preferences and the command line's flags walk this table, so
// a new choice is one row here and its control in the Preferences dialog.
// Defaults are not here: each face starts from its own (the window checks
// results unless told not to, the command line only when asked).
// Constant data; any thread.
#pragma once

#include <climits>
#include <span>
#include <variant>

#include "engine/RunOptions.h"

namespace qnb {

// Where the command line's help lists a choice.
enum class THelpSection { Settings, ResultNames, Run };

struct TRunOptionKey {
  std::variant<bool TRunOptions::*, int TRunOptions::*> Member;
  const char* StoredKey;  // nullptr: not stored, asked for each run
  const char* Flag;       // the long flag without "--"; a flag sets a bool to true
  char ShortFlag;         // 0: none
  const char* ValueName;  // a number's placeholder in the help ("N"); nullptr for a bool
  const char* ValueWhat;  // a number's name in error messages ("number of jobs")
  const char* Help;       // the help text; "\n" breaks its lines
  THelpSection Section;
  int Low = INT_MIN;  // a number outside [Low, High] is refused
  int High = INT_MAX;
};

// The most conversions at once a run may ask for.
inline constexpr int kMaxParallelTasks = 64;

std::span<const TRunOptionKey> RunOptionKeys();

// The options with every number of the table held to its row's range.
TRunOptions HeldToRanges(TRunOptions options);

}  // namespace qnb
