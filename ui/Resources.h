// The window's bundled images (icons of the toolbar, the status bar and the
// program), kept in the ui library; registered once before first use.
#pragma once

namespace qnb {

void InitUiResources();

}  // namespace qnb
