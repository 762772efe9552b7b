/*
 * Reads the numbers in FTP reply lines: the leading reply code, and the six comma-separated
 * numbers of a passive reply, made into four address bytes and a port.
 */
#include "update/ftpclient/ftpreply.h"

namespace {
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// One decimal number at position; false if there is none or it is above 255.
bool readByte(const char* line, int length, int& position, int& value) {
  while (position < length && line[position] == ' ') ++position;
  const int first = position;
  value = 0;
  for (; position < length && isDigit(line[position]); ++position)
    if (value <= 255) value = value * 10 + (line[position] - '0');
  return position > first && value <= 255;
}
}  // namespace

int ftpReplyCode(const char* line, int length) {
  constexpr int kCeiling = 100000;
  int code = 0;
  for (int i = 0; i < length && isDigit(line[i]); ++i)
    if (code < kCeiling) code = code * 10 + (line[i] - '0');
  return code;
}

bool parsePassiveReply(const char* line, int length, FtpPassiveReply& reply) {
  int position = 4;
  while (position < length && !isDigit(line[position])) ++position;
  int values[6];
  for (int i = 0; i < 6; ++i) {
    if (i > 0) {
      if (position >= length || line[position] != ',') return false;
      ++position;
    }
    if (!readByte(line, length, position, values[i])) return false;
  }
  for (int i = 0; i < 4; ++i) reply.host[i] = static_cast<uint8_t>(values[i]);
  // High byte times 256 plus low byte: 19 and 137 give port 5001.
  reply.port = static_cast<uint16_t>(values[4] * 256 + values[5]);
  return true;
}
