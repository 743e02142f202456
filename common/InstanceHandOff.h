// Single-instance hand-off: a second start hands its arguments to the running
// instance over a per-user local socket.
//
// Protocol: the sender connects, writes the UTF-8 text (every argument
// followed by "\r\n") and one NUL byte; the receiver answers one ACK byte
// (0x06) once it has taken the text, then closes.
//
// The socket lives only in a folder that belongs to the user alone, and each
// side talks only to a peer of its own user id (the kernel's credentials of
// the connection), so another local user can neither receive the names of
// the files a user opens nor hand files to the user's window.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

namespace qnb {

// The folder for the socket: runtimeDir when it is a folder owned by this
// user with mode 0700, else "quenbrel-<uid>" under tempRoot, made with mode
// 0700 when missing and accepted only when it is a real folder (no link)
// owned by this user with mode 0700. Empty when neither is safe.
QString HandOffFolder(const QString& runtimeDir, const QString& tempRoot);

// The per-user socket path: HandOffFolder of $XDG_RUNTIME_DIR and the
// temporary folder, plus the socket's name. Empty when there is no safe
// folder; then there is no hand-off and every start has its own window.
QString HandOffServerName();

// True when the process at the other end of the connected local socket runs
// under this process's user id.
bool PeerIsSameUser(qintptr socketDescriptor);

// Every argument followed by "\r\n".
QString JoinHandOffText(const QStringList& args);

// The lines of a handed-off text (CR LF or LF separated), empty ones dropped.
QStringList SplitHandOffText(const QString& text);

// Sender side: true only when a running instance of this user acknowledged
// the text; an empty text or server name, no listening instance, a listener
// of another user or no answer within timeoutMs give false.
// Blocking; callable from any thread, needs no event loop.
bool HandOffToRunningInstance(const QStringList& args,
                              const QString& serverName = HandOffServerName(),
                              int timeoutMs = 5000);

// Receiver side, owned by the main window: listens on the per-user socket and
// emits TextReceived for every text a second instance of the same user hands
// over (at most 64000 characters of it); connections from other users are
// closed unread. Lives on the thread whose event loop serves it.
class TTextCmd : public QObject {
  Q_OBJECT

 public:
  static constexpr qsizetype kMaxChars = 64000;

  explicit TTextCmd(QObject* parent = nullptr);

  // Starts listening. False when another instance already listens there, the
  // name is empty (no safe folder) or the socket cannot be made (ErrorText
  // tells why). A socket left behind by
  // an instance that died is replaced.
  bool Listen(const QString& serverName = HandOffServerName());
  bool IsListening() const { return server_.isListening(); }
  QString ErrorText() const { return error_; }

 signals:
  void TextReceived(const QString& text);

 private:
  void AcceptConnections();
  void Serve(class QLocalSocket* socket);

  QLocalServer server_;
  QString error_;
};

}  // namespace qnb
