// Seeds captured from the test peers on 127.0.0.1: nginx's answers to the GET the
// HTTP transfer sends, and pyftpdlib's control replies to the commands the FTP
// client sends, each whole exchange as one file.
#include "tools/fuzzseeds/seeds.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/ftppeer.h"
#include "testsupport/nginxpeer.h"

namespace fuzzseeds {

namespace {

// Returns a socket connected to the port on the loopback address, or -1 when the socket or the
// connection fails; a socket that fails to connect is closed first.
int connectTo(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
    return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

bool sendAll(int fd, const std::string& text) {
  // One send call for the whole text, which counts as success only when every byte went out in
  // that call; MSG_NOSIGNAL makes a closed peer fail the call instead of raising SIGPIPE.
  return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == ssize_t(text.size());
}

// Everything the peer sends until it closes, waiting at most 5 s for each piece.
std::string readToEnd(int fd) {
  std::string got;
  char buffer[4096];
  for (pollfd entry{fd, POLLIN, 0}; ::poll(&entry, 1, 5000) == 1;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    // recv gives 0 once the peer has closed and a negative value on error; either ends the read
    // with what came so far, as does a poll that times out.
    if (n <= 0) break;
    got.append(buffer, size_t(n));
  }
  return got;
}

// One whole reply: lines up to one that starts with three digits and a blank.
std::string readReply(int fd) {
  std::string reply, line;
  for (pollfd entry{fd, POLLIN, 0}; ::poll(&entry, 1, 5000) == 1;) {
    char c = 0;
    // Reading one byte at a time stops exactly after the reply's last line, so the next reply
    // stays on the socket for the next call.
    if (::recv(fd, &c, 1, 0) != 1) break;
    reply += c;
    line += c;
    if (c != '\n') continue;
    // A line such as "211-Features:" continues a multi-line reply and "211 End" ends it; any whole
    // line of three digits and a blank ends the reply, and a timeout returns the lines read so
    // far.
    const bool last = line.size() >= 4 && std::isdigit(static_cast<unsigned char>(line[0])) &&
                      std::isdigit(static_cast<unsigned char>(line[1])) &&
                      std::isdigit(static_cast<unsigned char>(line[2])) && line[3] == ' ';
    if (last) break;
    line.clear();
  }
  return reply;
}

std::string get(uint16_t port, const std::string& path) {
  const int fd = connectTo(port);
  if (fd < 0) return {};
  // HTTP/1.0 without keep-alive, so the server closes once it has answered and readToEnd takes the
  // whole answer up to that close.
  sendAll(fd, "GET " + path +
                  " HTTP/1.0\r\nAccept: */*\r\n"
                  "User-Agent: Mozilla/3.0 (compatible; Vendrak_Nyra 1.0)\r\n\r\n");
  const std::string answer = readToEnd(fd);
  ::close(fd);
  return answer;
}

// The port of a passive reply, "(h1,h2,h3,h4,p1,p2)".
std::optional<uint16_t> passivePort(const std::string& reply) {
  int h[4], p1 = 0, p2 = 0;
  // The numbers are read from the first '(' on; for "(127,0,0,1,195,80)" the port is 195 * 256 +
  // 80 = 50000.
  const size_t open = reply.find('(');
  if (open == std::string::npos || std::sscanf(reply.c_str() + open, "(%d,%d,%d,%d,%d,%d)", &h[0],
                                               &h[1], &h[2], &h[3], &p1, &p2) != 6)
    return std::nullopt;
  return uint16_t(p1 * 256 + p2);
}

// The control replies of one session: the greeting, then the reply to each command.
// RETR opens the data connection of the last passive reply first and reads the
// transfer's end too.
std::string ftpSession(uint16_t port, const std::vector<std::string>& commands) {
  const int fd = connectTo(port);
  if (fd < 0) return {};
  // The server speaks first, so its greeting is read before any command goes out.
  std::string replies = readReply(fd);
  std::optional<uint16_t> dataPort;
  for (const std::string& command : commands) {
    int data = -1;
    // For RETR the data connection is opened before the command is sent, to the port of the latest
    // 227 reply; without one, as after EPSV's 229 reply, no data connection is made.
    if (command.starts_with("RETR") && dataPort) data = connectTo(*dataPort);
    sendAll(fd, command + "\r\n");
    const std::string reply = readReply(fd);
    replies += reply;
    if (reply.starts_with("227")) dataPort = passivePort(reply);
    // The transfer's bytes are drained and dropped. When the RETR reply was the preliminary 150 or
    // 125, the final reply sent after the transfer is read too, so it is not taken for the next
    // command's reply.
    if (data >= 0) {
      readToEnd(data);
      ::close(data);
      if (reply.starts_with("150") || reply.starts_with("125")) replies += readReply(fd);
    }
  }
  ::close(fd);
  return replies;
}

}  // namespace

bool CaptureHttpAnswers(const fs::path& scratch, const fs::path& corpus) {
  const fs::path www = scratch / "www";
  fs::create_directories(www / "files");
  std::string body;
  // Ten copies of the ten digits make a 100-byte body, so cutting 40 bytes off the whole answer,
  // as nginx_cut does, ends it inside the body.
  for (int i = 0; i < 10; ++i) body += "0123456789";
  WriteSeed(www / "files" / "f.dat", body);
  WriteSeed(www / "files" / "empty.dat", "");
  testsupport::NginxPeer nginx;
  // No seed is written when nginx cannot start.
  if (!nginx.start(scratch / "nginx", www)) return false;
  const std::string ok = get(nginx.port(), "/files/f.dat");
  // The && chain stops at the first empty answer or failed write, leaving later seeds unwritten;
  // the peer is stopped either way.
  const bool captured = !ok.empty() && WriteSeed(corpus / "nginx_ok", ok) &&
                        WriteSeed(corpus / "nginx_cut", ok.substr(0, ok.size() - 40)) &&
                        WriteSeed(corpus / "nginx_empty", get(nginx.port(), "/files/empty.dat")) &&
                        WriteSeed(corpus / "nginx_missing", get(nginx.port(), "/files/none.dat")) &&
                        WriteSeed(corpus / "nginx_folder", get(nginx.port(), "/files")) &&
                        WriteSeed(corpus / "nginx_bad", get(nginx.port(), "/files/%zz"));
  nginx.stop();
  return captured;
}

bool CaptureFtpReplies(const fs::path& scratch, const fs::path& corpus) {
  const fs::path root = scratch / "ftproot";
  fs::create_directories(root);
  WriteSeed(root / "f.dat", "ftp file content\n");
  testsupport::FtpPeer peer(root, "fetcher", "secret");
  // A port of 0 is taken as the peer not having started.
  if (peer.port() == 0) return false;
  const uint16_t port = uint16_t(peer.port());
  const std::vector<std::string> login = {"USER fetcher", "PASS secret", "TYPE I"};
  const auto after = [&](std::vector<std::string> more) {
    std::vector<std::string> all = login;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  // Each session opens its own control connection; an empty capture, as from a refused connection,
  // is still written as a seed.
  return WriteSeed(corpus / "pyftpd_retrieve", ftpSession(port, after({"PASV", "RETR f.dat"}))) &&
         WriteSeed(corpus / "pyftpd_missing", ftpSession(port, after({"PASV", "RETR none.dat"}))) &&
         WriteSeed(corpus / "pyftpd_extended", ftpSession(port, after({"EPSV"}))) &&
         WriteSeed(corpus / "pyftpd_wrong_password",
                   ftpSession(port, {"USER fetcher", "PASS wrong"})) &&
         WriteSeed(corpus / "pyftpd_multiline",
                   ftpSession(port, {"USER fetcher", "FEAT", "PASS secret", "HELP", "TYPE I"}));
}

// The answers the HTTP transfer's tests script for what nginx never sends.
bool WriteScriptedHttpAnswers(const fs::path& corpus) {
  // The 404 body is 37 bytes, and its Content-Length is computed from it, so header and body
  // agree.
  const std::string errorPage = "<html>HTTP Error 404: not here</html>";
  const std::pair<const char*, std::string> answers[] = {
      {"lower_case", "HTTP/1.0 200 OK\r\ncontent-length: 10\r\n\r\n0123456789"},
      {"long_line", "HTTP/1.0 200 OK\r\nX-Filler: " + std::string(700, 'x') +
                        "\r\nContent-Length: 4\r\n\r\nabcd"},
      {"no_length", "HTTP/1.0 200 OK\r\n\r\nhello"},
      {"too_long", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\n0123456789"},
      {"negative", "HTTP/1.0 200 OK\r\nContent-Length: -5\r\n\r\nabc"},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n"},
      {"error_page", "HTTP/1.0 404 Not Found\r\nContent-Length: " +
                         std::to_string(errorPage.size()) + "\r\n\r\n" + errorPage},
  };
  for (const auto& [name, answer] : answers)
    if (!WriteSeed(corpus / name, answer)) return false;
  return true;
}

}  // namespace fuzzseeds
