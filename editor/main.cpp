/*
 * Defines the application object and passes the command line to AfxWinMain.
 */
#include "editor/landrithapp.h"
#include "editor/landrithmain.h"

CLandrithApp theApp;

int main(int argc, char** argv) {
  return AfxWinMain(argc, argv);
}
