#pragma once

#include <string>

// Thrown while a metamap builds its object model, caught by the builder,
// which reports message() as the metamap's error. Never crosses an export.
class NyraException {
 public:
  virtual ~NyraException() = default;
  virtual const char* message() const = 0;
};

class NyraExDupEntry : public NyraException {
 public:
  explicit NyraExDupEntry(const char* name);
  const char* message() const override { return m_text.c_str(); }

 private:
  std::string m_text;
};

class NyraExInvalidURI : public NyraException {
 public:
  explicit NyraExInvalidURI(const char* text);
  const char* message() const override { return m_text.c_str(); }

 private:
  std::string m_text;
};

class NyraExUninitializedObject : public NyraException {
 public:
  const char* message() const override { return "Uninitialized object"; }
};

class NyraExInvalidArg : public NyraException {
 public:
  NyraExInvalidArg(const char* what, const char* value);
  const char* message() const override { return m_text.c_str(); }

 private:
  std::string m_text;
};

class NyraExInvalidPlatform : public NyraException {
 public:
  const char* message() const override { return "Invalid platform"; }
};
