#pragma once
// Processor event counters: the tables of countable events of the two
// processor families we know, the choice of the two current events, and the
// counter "driver" that programs and reads them.
//
// The driver speaks the model-specific-register protocol of the counters:
// writing the event-select registers 0x186/0x187 (family 6) programs counter 0
// or 1. On Linux the default driver programs those two through perf_event_open
// and reaches every other register through /dev/cpu/N/msr where that is
// permitted; anything it cannot do fails cleanly. Tests install a driver of
// their own.

#include <cstddef>
#include <cstdint>

// Event code: bits 28-31 family, 16-23 event number, 8-15 allowed counters
// (bit 0 counter 0, bit 1 counter 1), 0-7 unit mask (family 6).
struct VendrakEventInfo {
  uint32_t code = 0;
  const char* name = "";
  uint32_t counters = 0;  // 1, 2 or 3
  uint32_t paired = 0;    // the event shown as reference of a percentage, 0 = none
};

inline constexpr uint32_t VENDRAK_EVENT_CLOCKTICKS_P6 = 0x60790300;
inline constexpr uint32_t VENDRAK_MSR_P5_EVENT_SELECT = 0x11;
inline constexpr uint32_t VENDRAK_MSR_P5_COUNTER0 = 0x12;
inline constexpr uint32_t VENDRAK_MSR_P5_COUNTER1 = 0x13;
inline constexpr uint32_t VENDRAK_MSR_P6_EVENT_SELECT0 = 0x186;
inline constexpr uint32_t VENDRAK_MSR_P6_EVENT_SELECT1 = 0x187;

const VendrakEventInfo* Vendrak_GetEventTable(int family, size_t* rows);

class VendrakCounterDriver {
 public:
  virtual ~VendrakCounterDriver() = default;
  // Whether the counters can be reached at all.
  virtual bool open() = 0;
  virtual void close() = 0;
  virtual bool readMsr(uint32_t reg, uint64_t& value) = 0;
  virtual bool writeMsr(uint32_t reg, uint64_t value) = 0;
  // The current counts of counter 0 and counter 1 for the calling thread.
  virtual bool readCounters(uint64_t counts[2]) = 0;
};

// Installs a driver (not owned; null returns to the default) and forgets
// whether the counters were found.
void Vendrak_SetCounterDriver(VendrakCounterDriver* driver);

bool Vendrak_HasEventCounters();
bool Vendrak_OpenCounterDriver();
bool Vendrak_CloseCounterDriver();
bool Vendrak_SelectCounterEvent(uint32_t code, int counter, bool userMode, bool kernelMode);
bool Vendrak_ReadMSR(uint32_t reg, uint64_t* value);
bool Vendrak_WriteMSR(uint32_t reg, uint32_t low, uint32_t high);
// Both counters' current counts; zeros without counters.
void Vendrak_ReadEventCounters(uint64_t counts[2]);

// Sets up the current table and events once from the performance settings.
void Vendrak_InitEventTable();
// The current table (null and 0 rows without counters) and the current event
// of a counter (an empty row when there is none).
const VendrakEventInfo* Vendrak_GetCurrentEventTable(size_t* rows);
VendrakEventInfo Vendrak_GetCurrentEvent(int counter);
void Vendrak_SetCurrentEvent(int counter, const VendrakEventInfo& event);
