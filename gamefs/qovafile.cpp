/*
 * Copies the name, cut at kMaxNameLength characters; a null name gives an empty one.
 */
#include "gamefs/qovafile.h"

#include <cstring>

QovaFile::QovaFile(const char* name) {
  m_name[0] = '\0';
  if (name) {
    std::strncpy(m_name, name, kMaxNameLength);
    m_name[kMaxNameLength] = '\0';
  }
}
