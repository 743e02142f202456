// Single-instance hand-off: a second start hands its arguments to the running
// instance over a per-user local socket.
//
// Protocol: the sender connects, writes the UTF-8 text (every argument
// followed by "\r\n") and one NUL byte; the receiver answers one ACK byte
// (0x06) once it has taken the text, then closes.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

namespace qnb {

// The per-user socket path (in the user's runtime folder).
QString HandOffServerName();

// Every argument followed by "\r\n".
QString JoinHandOffText(const QStringList& args);

// The lines of a handed-off text (CR LF or LF separated), empty ones dropped.
QStringList SplitHandOffText(const QString& text);

// Sender side: true only when a running instance acknowledged the text; an
// empty text, no listening instance or no answer within timeoutMs give false.
// Blocking; callable from any thread, needs no event loop.
bool HandOffToRunningInstance(const QStringList& args,
                              const QString& serverName = HandOffServerName(),
                              int timeoutMs = 5000);

// Receiver side, owned by the main window: listens on the per-user socket and
// emits TextReceived for every text a second instance hands over (at most
// 64000 characters of it). Lives on the thread whose event loop serves it.
class TTextCmd : public QObject {
  Q_OBJECT

 public:
  static constexpr qsizetype kMaxChars = 64000;

  explicit TTextCmd(QObject* parent = nullptr);

  // Starts listening. False when another instance already listens there or
  // the socket cannot be made (ErrorText tells why). A socket left behind by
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
