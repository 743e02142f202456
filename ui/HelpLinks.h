// Where the help pages shipped with the program are, and their topics. Pure
// functions; any thread.
//
// The pages live in "help" beside the program (the build copies them there,
// the installation puts them in share/quenbrel/help); topics are anchors.
#pragma once

#include <QString>
#include <QUrl>

namespace qnb {

// Topics of the help page (anchors of quenbrel.html).
enum THelpTopic {
  htContents = 2,
  htLicense = 12,
  htPreferences = 135,
  htBatchOptions = 140,
  htTroubleshooting = 170,
  htPlaying = 171,  // results a player does not play: the system's codecs
};

// The folder of the help pages for a program in programFolder: "help" beside
// it when there, else the installed share/quenbrel/help.
QString HelpFolder(const QString& programFolder);

// The help page at a topic's anchor.
QUrl HelpPageUrl(const QString& programFolder, int topic);
// The quick-start guide.
QUrl GettingStartedUrl(const QString& programFolder);

}  // namespace qnb
