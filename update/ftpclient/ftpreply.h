#pragma once

#include <cstdint>

// Pieces of FTP reply lines, read as outside input.

// The decimal number at the start of a reply line (0 when there is none);
// stops growing at a value no reply code reaches, so long digit runs cannot
// overflow.
int ftpReplyCode(const char* line, int length);

// The six numbers of a 227 reply, read from the fifth character on: skip to
// the first digit, then six decimal numbers of 0 to 255 separated by commas
// (blanks allowed before a number). Returns false when fewer than six are
// there or one is out of range.
struct FtpPassiveReply {
  uint8_t host[4];
  uint16_t port;
};
bool parsePassiveReply(const char* line, int length, FtpPassiveReply& reply);
