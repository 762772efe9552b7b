#pragma once
// The lock that serialises the cursor frame and the palette between the main
// thread and the mouse thread, and the cursor's reset hook for the framework.
#include <cstdint>

class CursorLock {
 public:
  static constexpr uint32_t kTagMouse = 0x4D4F5553;  // "MOUS"
  static constexpr uint32_t kTagMain = 0x4D41494E;   // "MAIN"

  // Takes the lock for the tag, or goes on without taking it when the same
  // tag already holds it (nested use); released on destruction when taken.
  explicit CursorLock(uint32_t tag);
  ~CursorLock();
  CursorLock(const CursorLock&) = delete;
  CursorLock& operator=(const CursorLock&) = delete;

 private:
  bool m_taken = false;
};

// Stops a running mouse thread, forgets the cursor frame and the saved area, sets
// the hide count to 1 and disables the cursor; starts the thread when asked.
void ResetSoftCursor(int32_t startThread);
// Stops the mouse thread; false when it would not stop.
bool ShutdownSoftCursor();
