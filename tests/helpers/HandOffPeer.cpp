// A peer of the hand-off socket written against the socket alone, for the
// tests that run it under another user id.
//   qnb_handoff_peer send <socket> <text>  exit 0 when the text was acknowledged
//   qnb_handoff_peer listen <socket>       prints "ready", takes one text, acknowledges it
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr char kAck = '\x06';

bool AddressOf(const char* path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  if (std::strlen(path) >= sizeof(address.sun_path)) return false;
  std::strcpy(address.sun_path, path);
  return true;
}

int Send(const char* path, const std::string& text) {
  sockaddr_un address;
  if (!AddressOf(path, address)) return 2;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return 2;
  const std::string message = text + "\r\n" + '\0';
  // A receiver that refuses us may close first: that is a failed send, not a
  // SIGPIPE that ends the peer as if it had crashed.
  if (::send(fd, message.data(), message.size(), MSG_NOSIGNAL) != ssize_t(message.size())) return 1;
  char answer = 0;
  return ::read(fd, &answer, 1) == 1 && answer == kAck ? 0 : 1;
}

int Listen(const char* path) {
  sockaddr_un address;
  if (!AddressOf(path, address)) return 2;
  const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return 2;
  ::chmod(path, 0777);
  if (::listen(server, 4) != 0) return 2;
  std::printf("ready\n");
  std::fflush(stdout);
  const int fd = ::accept(server, nullptr, nullptr);
  if (fd < 0) return 2;
  char c = 1;
  while (c != '\0' && ::read(fd, &c, 1) == 1) {
  }
  return ::send(fd, &kAck, 1, MSG_NOSIGNAL) == 1 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  ::alarm(60);  // never outlive a test that lost track of it
  if (argc == 4 && std::strcmp(argv[1], "send") == 0) return Send(argv[2], argv[3]);
  if (argc == 3 && std::strcmp(argv[1], "listen") == 0) return Listen(argv[2]);
  std::fprintf(stderr, "usage: qnb_handoff_peer send <socket> <text> | listen <socket>\n");
  return 2;
}
