// How much of an input the media libraries may read to recognise what its
// streams hold, for every input opened for probing or converting.
#pragma once

namespace qnb {

// Packets a stream is probed with when its container leaves the codec in
// doubt (a WAV file's PCM is checked for a compressed stream hidden inside).
// Every probe runs all the libraries' format checks over the data gathered
// so far, each time it doubles: with the libraries' default of 2500 packets
// that scans megabytes of every WAV file, and even 64 packets cost more than
// the rest of opening a short WAV. A hidden stream shows in its first
// frames: four packets of a WAV hold fifteen frames of a 320 kbit/s MP3,
// where one packet holds too few for the check to be sure. An option string
// may set "max_probe_packets" itself.
constexpr int CodecProbePackets = 4;

}  // namespace qnb
