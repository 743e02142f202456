#include "ui/Resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void InitQuenbrelResources() { Q_INIT_RESOURCE(quenbrel); }

namespace qnb {

void InitUiResources() {
  static const bool done = (InitQuenbrelResources(), true);
  (void)done;
}

}  // namespace qnb
