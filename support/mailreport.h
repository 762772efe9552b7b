#pragma once
// Mailed assert reports, through the desktop's mail program: "xdg-email",
// started with an argument vector (never a shell), which opens a new message
// for the user to check and send.

#include <string>
#include <string_view>
#include <vector>

// Opens a mail to the recipients (addresses separated by ';') with the subject
// and the body. Failures show a message captioned "Mailing error". Returns
// whether the mail program took the message.
bool Vendrak_MailReport(const char* recipients, const char* subject, const char* body);

namespace vendrak {

// The recipients that are plain mail addresses: at most 30 entries of the list,
// each cut to 999 characters; an empty entry ends the list.
std::vector<std::string> mailRecipients(std::string_view list);

}  // namespace vendrak
