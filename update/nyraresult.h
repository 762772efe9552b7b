#pragma once

// Results of the exported interface; NyraManager::resultText gives their texts.
enum NyraResult : int {
  kNyraFailed = 0,  // the library's error number tells why
  kNyraOk = 1,
  kNyraInProgress = 2,
  kNyraPackageUpdateNeeded = 3,
  kNyraBootstrapUpdateNeeded = 4,
  kNyraMapNotFound = 5,
  kNyraMapHasNoResources = 6,
  kNyraBusy = 7,  // also: not initialised
  kNyraNoSourceLocators = 8,
  kNyraMapSyntaxError = 9,
  kNyraMapIntegrity = 10,
  kNyraLogicError = 11,
  kNyraExternalError = 12,
  kNyraCanceled = 13,
  kNyraPostverifyFailed = 14,
};
