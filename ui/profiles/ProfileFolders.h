// Where profiles live and which ones there are. The shipped profiles are in
// "Profiles" beside the program (an installed program: share/quenbrel/Profiles);
// profiles the user saves go there too while it is writable, else to the
// user's data folder (AppDataLocation + "/Profiles"). The list reads both.
// Plain file access; any thread.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

namespace qnb {

inline constexpr const char* kProfileExtension = "acp";

struct TProfileEntry {
  QString Name;  // file name without folder and extension
  QString Path;
  QDateTime Modified;
};

// "Profiles" beside the program when there, else the installed share folder.
QString ShippedProfileFolder(const QString& programFolder);
// AppDataLocation + "/Profiles".
QString UserProfileFolder();

class TProfileFolders {
 public:
  TProfileFolders(QString shipped, QString user);

  const QString& Shipped() const { return shipped_; }
  const QString& User() const { return user_; }

  // The profiles of both folders, oldest first, equal times by name; a name
  // in both folders is the user's file.
  QList<TProfileEntry> List() const;
  // The file of a profile name (the user's first); empty when neither holds it.
  QString PathOf(const QString& name) const;
  // The folder a new profile is saved in: the shipped folder while it is
  // writable, else the user's folder (made here when missing).
  QString SaveFolder() const;

 private:
  QString shipped_;
  QString user_;
};

}  // namespace qnb
