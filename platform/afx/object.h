/*
 * Hand-made runtime type records. Each class that uses the macros gets a static CRuntimeClass
 * holding its name, an optional factory and a pointer to its base class's record, and IsKindOf
 * walks that chain. DYNCREATE adds a factory that creates a default-constructed object with new;
 * DYNAMIC leaves the factory null, so CreateObject returns null for such classes.
 */
#pragma once
// Run-time class records: the document template and the splitter create the
// program's documents, frames and views by class, and tests ask a pane which
// class it is.

#include <cstring>

class CObject;

struct CRuntimeClass {
  // The class name turned into a string by the IMPLEMENT macros.
  const char* m_lpszClassName;
  // Null for classes declared only with DYNAMIC.
  CObject* (*m_pfnCreateObject)();
  const CRuntimeClass* m_pBaseClass;

  CObject* CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }
  bool IsDerivedFrom(const CRuntimeClass* base) const {
    // The class itself counts: for a CFrameWnd, CWnd's record matches after one step, and its own
    // record matches at once.
    for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass) {
      if (c == base) return true;
    }
    return false;
  }
};

class CObject {
 public:
  static const CRuntimeClass classCObject;
  virtual ~CObject() = default;
  virtual const CRuntimeClass* GetRuntimeClass() const { return &classCObject; }
  // Goes through the virtual GetRuntimeClass, so the object's actual class decides the answer.
  bool IsKindOf(const CRuntimeClass* c) const { return GetRuntimeClass()->IsDerivedFrom(c); }
};

// Token pasting: RUNTIME_CLASS(CView) becomes &CView::classCView.
#define RUNTIME_CLASS(name) (&name::class##name)

// The override requires a class derived from CObject, and the macro leaves the following members
// public.
#define DECLARE_DYNAMIC(name)             \
 public:                                  \
  static const CRuntimeClass class##name; \
  const CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(name) \
  DECLARE_DYNAMIC(name)         \
  static CObject* CreateObject();

#define IMPLEMENT_DYNAMIC(name, base)                                            \
  const CRuntimeClass name::class##name { #name, nullptr, RUNTIME_CLASS(base) }; \
  const CRuntimeClass* name::GetRuntimeClass() const {                           \
    return &class##name;                                                         \
  }

// The caller owns the object that CreateObject returns, and the class needs a default constructor.
#define IMPLEMENT_DYNCREATE(name, base)                                                      \
  CObject* name::CreateObject() {                                                            \
    return new name;                                                                         \
  }                                                                                          \
  const CRuntimeClass name::class##name { #name, &name::CreateObject, RUNTIME_CLASS(base) }; \
  const CRuntimeClass* name::GetRuntimeClass() const {                                       \
    return &class##name;                                                                     \
  }
