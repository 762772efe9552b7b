#pragma once
// Opening documents with the program the desktop registers for them, and the
// library's help pages. Programs are started with an argument vector, never
// through a shell, so a document name is always exactly one argument.

// Opens the document with the desktop's opener; failing that, with the program
// of the class (the class key, else the document's extension) registered under
// "Software\Classes" of the settings store. When nothing could start, a
// message box "Cannot start ..." captioned "Vendrak" says so. Returns the
// launch result: above 31 on success, as callers compare it.
int Vendrak_ShellOpen(const char* document, const char* classKey);

// Opens a page below the documentation address: the "DocumentationURL" value
// of the library's "Web" key, written there with the default when missing so
// that it can be edited. The default's server is $VENDRAK_DOCUMENTATION_SERVER
// when set.
void Vendrak_ShowHelpPage(const char* page);
