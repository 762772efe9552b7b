/*
 * Turns a ';'-separated recipient list into checked addresses and opens a new mail in the desktop
 * mail program with those addresses, the subject and the body. mailRecipients splits and filters
 * the list, and isMailAddress decides each entry. Vendrak_MailReport converts the subject and body
 * from Latin-1 to UTF-8, then passes everything to "xdg-email" as separate arguments. Problems are
 * reported through task-modal message boxes, and only a mail program that cannot be run or that
 * returns a nonzero code makes the call return false.
 */
#include "support/mailreport.h"

#include <algorithm>
#include <optional>

#include "platform/os/messagebox.h"
#include "platform/os/spawn.h"

namespace {

constexpr size_t kMaxRecipients = 30;
constexpr size_t kMaxAddressLength = 999;
constexpr const char* kMailCaption = "Mailing error";
constexpr uint32_t kMailBoxStyle = os::kButtonsOk | os::kIconStop | os::kTaskModal;

// A mail address the mail program takes as one recipient and nothing else: a
// local part and a domain of plain characters. Anything that could read as an
// option ("-...") or as more of a mail link (",", "?", "&", blanks) is refused.
bool isMailAddress(std::string_view address) {
  const size_t at = address.find('@');
  // Refuses "@b.c" (at is 0), "a@" (at is the last index) and any text with no '@'.
  if (at == 0 || at == std::string_view::npos || at + 1 == address.size()) return false;
  if (address.front() == '-' || address.find('@', at + 1) != std::string_view::npos) return false;
  return std::all_of(address.begin(), address.end(), [](char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
           std::string_view(".!#$%'*+-/=^_`{|}~@").find(c) != std::string_view::npos;
  });
}

std::string_view trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  // Trims blanks and tabs from both ends; text made only of blanks yields an empty view.
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The system's texts are Latin-1; the mail program is told they come as UTF-8.
std::string utf8FromLatin1(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x80) {
      out += c;
    } else {
      // Each byte at or above 0x80 becomes two bytes: 0xE9 gives 0xC0|3 = 0xC3, then 0x80|0x29 =
      // 0xA9.
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return out;
}

}  // namespace

namespace vendrak {

std::vector<std::string> mailRecipients(std::string_view list) {
  std::vector<std::string> addresses;
  for (size_t entry = 0; entry < kMaxRecipients && !list.empty(); ++entry) {
    // An entry ends at the next ';' or at the end of the list. Only its first 999 characters are
    // checked, but the whole entry is skipped.
    const size_t end = std::min(list.find(';'), list.size());
    const std::string_view address = trimmed(list.substr(0, std::min(end, kMaxAddressLength)));
    if (end == 0) break;
    if (isMailAddress(address)) addresses.emplace_back(address);
    list.remove_prefix(std::min(list.size(), end + 1));
  }
  return addresses;
}

}  // namespace vendrak

bool Vendrak_MailReport(const char* recipients, const char* subject, const char* body) {
  const std::vector<std::string> addresses = vendrak::mailRecipients(recipients ? recipients : "");
  // When a list was given but no address survives, the user is told, yet the mail still opens with
  // no recipients.
  if (recipients != nullptr && recipients[0] != '\0' && addresses.empty()) {
    os::messageBox("Couldn't resolve any of the e-mail addresses.", kMailCaption, kMailBoxStyle);
  }
  std::vector<std::string> arguments{"--utf8", "--subject", utf8FromLatin1(subject ? subject : ""),
                                     "--body", utf8FromLatin1(body ? body : "")};
  arguments.insert(arguments.end(), addresses.begin(), addresses.end());
  // An empty result is reported as the mail program being unavailable, and a nonzero code as a
  // sending error; both make the call return false.
  const std::optional<int> exitCode = os::runProcess("xdg-email", arguments);
  if (!exitCode) {
    os::messageBox("Couldn't find simple MAPI session.", kMailCaption, kMailBoxStyle);
    return false;
  }
  if (*exitCode != 0) {
    os::messageBox("Error sending e-mail.", kMailCaption, kMailBoxStyle);
    return false;
  }
  return true;
}
