// How much of an input the media libraries may read to recognise what its
// streams hold, for every input opened for probing or converting.
#pragma once

namespace qnb {

// Packets a stream is probed with when its container leaves the codec in
// doubt (a WAV file's PCM is checked for a compressed stream hidden inside).
// The libraries' default of 2500 scans megabytes of every WAV file, and an
// input is opened twice per conversion (probe, then task); what is hidden
// there shows in the first packets. An option string may set
// "max_probe_packets" itself.
constexpr int CodecProbePackets = 64;

}  // namespace qnb
