// What made a conversion task fail, as the place that knows it says: callers
// choose their message from the kind rather than from the error's text.
#pragma once

#include <cstdint>

namespace qnb {

enum class TFailureKind : std::uint8_t {
  None,               // the task did not fail
  OpenFailed,         // the input could not be opened (missing, unreadable, not media)
  OptionRefused,      // the output's options, encoder or file were refused
  FilterFailed,       // a filter or filter graph could not be set up or failed while running
  ResultCheckFailed,  // the finished result did not pass its check
  Other               // any other failure of the run
};

}  // namespace qnb
