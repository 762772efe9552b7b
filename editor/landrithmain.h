#pragma once
// The program entry of Landrith.

#include "platform/os/faults.h"

// Starts the support library, then runs the application inside a guard whose
// filter writes a crash report tagged "Main Thread".
int AfxWinMain(int argc, char** argv);
int MainThreadExceptionFilter(os::ExceptionPointers* pointers, void* unused);
