#pragma once
// The chooser's application object: one running instance, the support library
// started with all its parts, and the dialog as the whole life of the program.

#include "platform/afx/winapp.h"

class CSelvidraApp : public CWinApp {
 public:
  CSelvidraApp();
  // Runs the dialog; always FALSE, so the program ends when the dialog closes.
  BOOL InitInstance() override;
};

// The product name the support library's reports carry.
constexpr const char* kSelvidraProductName = "selvidra";
// The setting naming the maintainers' mail recipients for mailed assert reports.
constexpr const char* kMailRecipientsSetting = "SELVIDRA_MAIL_RECIPIENTS";
