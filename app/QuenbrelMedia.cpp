// quenbrel-media: the media conversion component on the command line; the
// program's logic lives in the cli layer.
#include <string>
#include <vector>

#include "cli/MediaFrontEnd.h"

int main(int argc, char** argv) {
  return qnb::cli::RunMediaFrontEnd(std::vector<std::string>(argv + 1, argv + argc));
}
