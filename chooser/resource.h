#pragma once
// Resource ids of Selvidra.

#include "platform/afx/afxtypes.h"

constexpr UINT IDD_SELVIDRA_DIALOG = 102;
// The same dialog in French, Spanish, German and Italian; the program shows 102.
constexpr UINT IDD_SELVIDRA_DIALOG_FRENCH = 103;
constexpr UINT IDD_SELVIDRA_DIALOG_SPANISH = 104;
constexpr UINT IDD_SELVIDRA_DIALOG_GERMAN = 105;
constexpr UINT IDD_SELVIDRA_DIALOG_ITALIAN = 106;
constexpr UINT IDR_MAINFRAME = 128;

constexpr UINT IDC_RENDERER_LIST = 1000;
constexpr UINT IDC_NOTES = 1001;
