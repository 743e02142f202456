#include "common/InstanceHandOff.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QRegularExpression>
#include <cerrno>
#include <memory>

namespace qnb {

namespace {

constexpr char kEndOfText = '\0';
constexpr char kAck = '\x06';
// A UTF-8 character takes at most 4 bytes; anything longer is not ours.
constexpr qsizetype kMaxBytes = TTextCmd::kMaxChars * 4 + 1;
constexpr mode_t kPrivateMode = 0700;

// A folder of this user that nobody else may enter or write to. The runtime
// folder is the user's own choice and may be reached through a link; a
// folder in the shared temporary folder may not.
bool IsPrivateFolder(const QString& folder, bool followLink) {
  const QByteArray path = QFile::encodeName(folder);
  struct stat st {};
  const int got = followLink ? ::stat(path.constData(), &st) : ::lstat(path.constData(), &st);
  return got == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & 0777) == kPrivateMode;
}

QString PerUserTempFolder(const QString& tempRoot) {
  if (tempRoot.isEmpty()) return {};
  const QString folder = QDir(tempRoot).filePath(QStringLiteral("quenbrel-%1").arg(::geteuid()));
  const QByteArray path = QFile::encodeName(folder);
  // The umask may have taken bits away; a folder made here is ours to set.
  if (::mkdir(path.constData(), kPrivateMode) == 0) ::chmod(path.constData(), kPrivateMode);
  return IsPrivateFolder(folder, false) ? folder : QString();
}

}  // namespace

QString HandOffFolder(const QString& runtimeDir, const QString& tempRoot) {
  if (!runtimeDir.isEmpty() && IsPrivateFolder(runtimeDir, true)) return runtimeDir;
  return PerUserTempFolder(tempRoot);
}

QString HandOffServerName() {
  const QString folder = HandOffFolder(qEnvironmentVariable("XDG_RUNTIME_DIR"), QDir::tempPath());
  return folder.isEmpty() ? QString() : folder + QStringLiteral("/quenbrel-handoff");
}

bool PeerIsSameUser(qintptr socketDescriptor) {
  ucred peer{};
  socklen_t size = sizeof(peer);
  if (socketDescriptor < 0 ||
      ::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
    return false;
  return size == sizeof(peer) && peer.uid == ::geteuid();
}

QString JoinHandOffText(const QStringList& args) {
  QString text;
  for (const QString& arg : args) text += arg + QStringLiteral("\r\n");
  return text;
}

QStringList SplitHandOffText(const QString& text) {
  static const QRegularExpression lineBreak(QStringLiteral("\r?\n"));
  return text.split(lineBreak, Qt::SkipEmptyParts);
}

bool HandOffToRunningInstance(const QStringList& args, const QString& serverName, int timeoutMs) {
  const QString text = JoinHandOffText(args);
  if (text.isEmpty() || serverName.isEmpty()) return false;
  QLocalSocket socket;
  socket.connectToServer(serverName);
  if (!socket.waitForConnected(timeoutMs)) return false;
  // The names of the user's files go to no one else.
  if (!PeerIsSameUser(socket.socketDescriptor())) return false;
  QByteArray message = text.toUtf8();
  message += kEndOfText;
  socket.write(message);
  if (!socket.waitForBytesWritten(timeoutMs)) return false;
  while (socket.bytesAvailable() == 0) {
    if (!socket.waitForReadyRead(timeoutMs)) return false;
  }
  char answer = 0;
  return socket.getChar(&answer) && answer == kAck;
}

TTextCmd::TTextCmd(QObject* parent) : QObject(parent) {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, &TTextCmd::AcceptConnections);
}

bool TTextCmd::Listen(const QString& serverName) {
  error_.clear();
  if (serverName.isEmpty()) {
    error_ = QStringLiteral("No folder of this user alone for the hand-off socket");
    return false;
  }
  // Listening replaces whatever socket file is there, so ask first whether a
  // live instance owns it.
  QLocalSocket probe;
  probe.connectToServer(serverName);
  if (probe.waitForConnected(1000)) {
    error_ = QStringLiteral("Another instance is already running");
    return false;
  }
  if (server_.listen(serverName)) return true;
  if (server_.serverError() == QAbstractSocket::AddressInUseError) {
    QLocalServer::removeServer(serverName);  // left behind by an instance that died
    if (server_.listen(serverName)) return true;
  }
  error_ = server_.errorString();
  return false;
}

void TTextCmd::AcceptConnections() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    if (PeerIsSameUser(socket->socketDescriptor())) {
      Serve(socket);
    } else {
      socket->abort();
      socket->deleteLater();
    }
  }
}

void TTextCmd::Serve(QLocalSocket* socket) {
  auto buffer = std::make_shared<QByteArray>();
  connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
  auto take = [this, socket, buffer] {
    *buffer += socket->readAll();
    const qsizetype end = buffer->indexOf(kEndOfText);
    if (end < 0) {
      if (buffer->size() > kMaxBytes) socket->abort();
      return;
    }
    const QString text = QString::fromUtf8(buffer->left(end)).left(kMaxChars);
    buffer->clear();
    socket->write(&kAck, 1);
    socket->flush();
    socket->disconnectFromServer();
    emit TextReceived(text);
  };
  connect(socket, &QLocalSocket::readyRead, this, take);
  if (socket->bytesAvailable() > 0) take();
}

}  // namespace qnb
