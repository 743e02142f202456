// What the loaded media libraries' encoders take, for the engine's choice of
// an encoder and of a shape it opens with. Any thread; the answers come
// from the libraries loaded by the encoder component (FFLoad).
#pragma once

#include <cstdint>
#include <string>

namespace qnb {

// Whether the libraries have an encoder of this name (false for every name
// while they are not loaded).
bool LibraryHasEncoder(const std::string& name);

// Whether the encoder opens for this shape: rate in Hz, channels, bit rate
// in bit/s (0: the encoder's own default). True while the libraries are not
// loaded or the encoder is unknown, so that the choice is left to the run,
// which reports that.
bool LibraryEncoderAccepts(const std::string& encoder, int rate, int channels,
                           std::int64_t bitRate);

}  // namespace qnb
