/*
 * Records the signature statement's parts and offset, first marking any earlier signature as
 * followed by a statement.
 */
#include "update/metamap/nyrasignaturescan.h"

void NyraSignatureScan::signature(const char* package, const char* keyType, const char* hex,
                                  size_t spanEnd) {
  statement();
  m_signature.package = package;
  m_signature.keyType = keyType;
  m_signature.hex = hex;
  m_signature.spanEnd = spanEnd;
}
