// The open dialog's file-type filters: all sources, audio, video (from the
// source list), then the usual groups by type.
#pragma once

#include <QStringList>

namespace qnb {

QStringList OpenDialogFilters();

}  // namespace qnb
