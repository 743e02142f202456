#include "common/InstanceHandOff.h"

#include <QLocalSocket>
#include <QRegularExpression>
#include <QStandardPaths>
#include <memory>

namespace qnb {

namespace {

constexpr char kEndOfText = '\0';
constexpr char kAck = '\x06';
// A UTF-8 character takes at most 4 bytes; anything longer is not ours.
constexpr qsizetype kMaxBytes = TTextCmd::kMaxChars * 4 + 1;

}  // namespace

QString HandOffServerName() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) folder = QStringLiteral("/tmp");
  return folder + QStringLiteral("/quenbrel-handoff");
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
  if (text.isEmpty()) return false;
  QLocalSocket socket;
  socket.connectToServer(serverName);
  if (!socket.waitForConnected(timeoutMs)) return false;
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
  while (QLocalSocket* socket = server_.nextPendingConnection()) Serve(socket);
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
