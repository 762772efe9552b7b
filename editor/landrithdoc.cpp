#include "editor/landrithdoc.h"

IMPLEMENT_DYNCREATE(CLandrithDoc, CDocument)

CLandrithDoc::CLandrithDoc() = default;
