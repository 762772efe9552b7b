/*
 * Selects and reads two hardware event counters through one lock-guarded state and a driver:
 * either one the program injects or a default built on perf events and the msr device. Opening
 * requires a Pentium-class Intel processor; on family 6 it also sets both counters to clock ticks.
 * Selecting checks the code against the open family and the counter. It then writes a family 6
 * event-select value, or rebuilds the shared family 5 select register. The event table and the two
 * current events are set up once, from the stored performance settings.
 */
#include "support/eventcounters.h"

#include <fcntl.h>
#include <linux/perf_event.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <mutex>
#include <string>

#include "support/performance.h"
#include "support/perfsettings.h"

namespace {

// A code packs the family in its top four bits, the event number in bits 16-23, the allowed
// counters in bits 8-15 (bit 0 for counter 0, bit 1 for counter 1) and a unit mask in bits 0-7.
// For example, 0x60290301 is family 6, event 0x29, both counters, unit mask 0x01. A nonzero last
// value is always the code of another row in the same table.
constexpr std::array<VendrakEventInfo, 10> kFamily5Events{{
    {0x50000300, "Data Cache Reads", 3, 0},
    {0x50010300, "Data Cache Writes", 3, 0},
    {0x500B0300, "Misaligned Data Memory Reference", 3, 0x50280300},
    {0x50160300, "Instructions Executed", 3, 0},
    {0x50170300, "Instructions Executed in V-Pipe (Pairing)", 3, 0},
    {0x50220300, "Floating Point Operations", 3, 0},
    {0x50280300, "Data reads or writes", 3, 0},
    {0x50370100, "Returns Predicted Incorrectly", 3, 0x50370200},
    {0x50370200, "Returns Predicted", 3, 0},
    {0x503F0300, "Clockticks", 3, 0},
}};

constexpr std::array<VendrakEventInfo, 21> kFamily6Events{{
    {0x60050300, "Misaligned Data Memory Reference", 3, 0x60430300},
    {0x60100100, "FP Computational Op.", 1, 0},
    {0x60110200, "FP Microcode Exceptions", 2, 0},
    {0x60120200, "Multiplies", 2, 0},
    {0x60130200, "Divides", 2, 0},
    {0x60140200, "Cycles Divider Busy", 2, 0},
    {0x60290301, "L2 Cache Read Misses", 3, 0x6029030F},
    {0x6029030F, "L2 Cache Reads", 3, 0},
    {0x602A0301, "L2 Cache Write Misses", 3, 0x602A030F},
    {0x602A030F, "L2 Cache Writes", 3, 0},
    {0x60430300, "Data Memory References", 3, 0},
    {0x60790300, "Clockticks", 3, 0},
    {0x60800300, "Total Instruction Fetches", 3, 0},
    {0x60810300, "Total Instruction Fetch Misses", 3, 0},
    {0x60B00300, "MMX Instructions Executed", 3, 0},
    {0x60C00300, "Instructions Retired", 3, 0x60790300},
    {0x60C10100, "FP operations retired", 1, 0},
    {0x60C40300, "Branch Instructions Retired", 3, 0},
    {0x60C50300, "Branch Mispredictions Retired", 3, 0x60C40300},
    {0x60CD0300, "SIMD Assists (EMMS Instructions Executed)", 3, 0},
    {0x60E20301, "BTB Misses", 3, 0},
}};

// The default driver: the two event-select registers of family 6 become
// per-thread perf events; other registers go to the msr device of the
// processor the thread runs on.
class PerfCounterDriver : public VendrakCounterDriver {
 public:
  bool open() override {
    // Probes with a user-mode cycles counter on the calling thread; success only shows that perf
    // events can be opened, and the probe is closed at once.
    const int probe = openEvent(PERF_TYPE_HARDWARE, PERF_COUNT_HW_CPU_CYCLES, true, false);
    if (probe < 0) return false;
    ::close(probe);
    return true;
  }

  void close() override {
    for (int& fd : m_counters) closeCounter(fd);
  }

  bool readMsr(uint32_t reg, uint64_t& value) override {
    const int fd = openMsrDevice(O_RDONLY);
    if (fd < 0) return false;
    const bool ok = pread(fd, &value, sizeof value, reg) == static_cast<ssize_t>(sizeof value);
    ::close(fd);
    return ok;
  }

  bool writeMsr(uint32_t reg, uint64_t value) override {
    // The two family 6 select registers never reach the device; they become perf events, counter 0
    // or 1 according to their distance from the first register.
    if (reg == VENDRAK_MSR_P6_EVENT_SELECT0 || reg == VENDRAK_MSR_P6_EVENT_SELECT1) {
      return programCounter(reg - VENDRAK_MSR_P6_EVENT_SELECT0, value);
    }
    const int fd = openMsrDevice(O_WRONLY);
    if (fd < 0) return false;
    const bool ok = pwrite(fd, &value, sizeof value, reg) == static_cast<ssize_t>(sizeof value);
    ::close(fd);
    return ok;
  }

  bool readCounters(uint64_t counts[2]) override {
    for (size_t i = 0; i < 2; ++i) {
      // A counter never programmed stays -1 and reads as 0; a short read fails the whole call.
      counts[i] = 0;
      if (m_counters[i] >= 0 &&
          read(m_counters[i], &counts[i], sizeof counts[i]) != sizeof counts[i])
        return false;
    }
    return true;
  }

 private:
  static int openEvent(uint32_t type, uint64_t config, bool user, bool kernel) {
    perf_event_attr attr;
    std::memset(&attr, 0, sizeof attr);
    attr.size = sizeof attr;
    attr.type = type;
    attr.config = config;
    attr.exclude_user = user ? 0 : 1;
    attr.exclude_kernel = kernel ? 0 : 1;
    attr.exclude_hv = 1;
    return static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, PERF_FLAG_FD_CLOEXEC));
  }

  static int openMsrDevice(int mode) {
    // Each call opens the device of the processor the thread is on at that moment, so a read and a
    // later write can reach different processors.
    const int cpu = sched_getcpu();
    if (cpu < 0) return -1;
    const std::string path = "/dev/cpu/" + std::to_string(cpu) + "/msr";
    return ::open(path.c_str(), mode | O_CLOEXEC);
  }

  static void closeCounter(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }

  // Event-select value: event number in bits 0-7, unit mask in 8-15, user mode
  // 0x10000, kernel mode 0x20000.
  bool programCounter(size_t counter, uint64_t select) {
    // Selecting the event a counter already counts leaves it running, as the
    // hardware register does: every timer selects its events when it starts,
    // and an enclosing timer's start reading must stay valid.
    const uint64_t selection = select & 0x3FFFF;
    if (m_counters[counter] >= 0 && m_selections[counter] == selection) return true;
    const int fd =
        openEvent(PERF_TYPE_RAW, select & 0xFFFF, (select & 0x10000) != 0, (select & 0x20000) != 0);
    if (fd < 0) return false;
    // The old event is closed only after the new one has opened, so a failed select leaves the
    // counter running as before.
    closeCounter(m_counters[counter]);
    m_counters[counter] = fd;
    m_selections[counter] = selection;
    return true;
  }

  int m_counters[2] = {-1, -1};
  uint64_t m_selections[2] = {0, 0};
};

struct CounterState {
  // Recursive because the public calls nest on one thread: opening selects events, probing opens,
  // and setting up the table probes, each taking this lock again.
  std::recursive_mutex lock;
  VendrakCounterDriver* driver = nullptr;
  bool probed = false;     // Vendrak_HasEventCounters asked once
  bool available = false;  // its answer
  bool open = false;
  int family = 4;
  bool tableReady = false;
  const VendrakEventInfo* table = nullptr;
  size_t rows = 0;
  VendrakEventInfo current[2];
};

CounterState& state() {
  // Allocated and never freed, so calls made while statics are being destroyed at exit still find
  // it.
  static CounterState* counters = new CounterState;
  return *counters;
}

VendrakCounterDriver& driver(CounterState& s) {
  static PerfCounterDriver* perf = new PerfCounterDriver;
  // An injected driver wins; otherwise the single default driver is used, which is also never
  // freed.
  return s.driver != nullptr ? *s.driver : *perf;
}

bool isGenuineIntel() {
  const VendrakProcessorFacts facts = Vendrak_GetProcessorFacts();
  return std::strncmp(facts.vendor, "GenuineIntel", 12) == 0;
}

const VendrakEventInfo* findEvent(const VendrakEventInfo* table, size_t rows, uint32_t code) {
  for (size_t i = 0; i < rows; ++i) {
    if (table[i].code == code) return &table[i];
  }
  // An unknown code falls back to the first row; only an empty table gives null.
  return rows > 0 ? &table[0] : nullptr;
}

uint32_t p6Select(uint32_t code, bool userMode, bool kernelMode) {
  const uint32_t event = (code >> 16) & 0xFF;
  const uint32_t unitMask = code & 0xFF;
  // Example: code 0x60290301 with both modes gives 0x29 | 0x100 | 0x440000 | 0x30000 = 0x470129.
  return event | unitMask << 8 | 0x440000 | (userMode ? 0x10000 : 0) | (kernelMode ? 0x20000 : 0);
}

// Family 5 keeps both counters' selections in one register, 16 bits each.
bool selectP5(VendrakCounterDriver& device, uint32_t code, int counter, bool userMode,
              bool kernelMode) {
  uint64_t select = 0;
  if (!device.readMsr(VENDRAK_MSR_P5_EVENT_SELECT, select)) return false;
  const unsigned shift = counter == 0 ? 0 : 16;
  // The counter's half is cleared and written back, its count is zeroed, and only then is the new
  // half set. Only the register's low 32 bits are kept.
  uint32_t value = static_cast<uint32_t>(select) & ~(0xFFFFu << shift);
  if (!device.writeMsr(VENDRAK_MSR_P5_EVENT_SELECT, value)) return false;
  if (!device.writeMsr(counter == 0 ? VENDRAK_MSR_P5_COUNTER0 : VENDRAK_MSR_P5_COUNTER1, 0))
    return false;
  const uint32_t event = (code >> 16) & 0xFF;
  // Example: counter 1 with code 0x50160300, user mode only, gives 0x16 | 0x80 = 0x96, shifted to
  // 0x960000.
  uint32_t half = event == 0x3F ? 0x100 : (event & 0x3F);
  if (kernelMode) half |= 0x40;
  if (userMode) half |= 0x80;
  value |= half << shift;
  return device.writeMsr(VENDRAK_MSR_P5_EVENT_SELECT, value);
}

}  // namespace

const VendrakEventInfo* Vendrak_GetEventTable(int family, size_t* rows) {
  const bool five = family == 5;
  if (rows != nullptr) *rows = five ? kFamily5Events.size() : kFamily6Events.size();
  return five ? kFamily5Events.data() : kFamily6Events.data();
}

void Vendrak_SetCounterDriver(VendrakCounterDriver* replacement) {
  CounterState& s = state();
  std::lock_guard guard(s.lock);
  // The old driver is closed before the swap, and every cached answer is reset so the next probe
  // asks the new driver.
  if (s.open) driver(s).close();
  s.driver = replacement;
  s.probed = s.available = s.open = s.tableReady = false;
  s.family = 4;
  s.table = nullptr;
  s.rows = 0;
  s.current[0] = s.current[1] = VendrakEventInfo{};
}

bool Vendrak_HasEventCounters() {
  CounterState& s = state();
  std::lock_guard guard(s.lock);
  if (!s.probed) {
    s.available = Vendrak_OpenCounterDriver();
    s.probed = true;
  }
  return s.available;
}

bool Vendrak_OpenCounterDriver() {
  CounterState& s = state();
  std::lock_guard guard(s.lock);
  if (s.open) return true;
  // Checked before the driver is touched, so on other processors it is never opened.
  if (!Vendrak_IsPentiumClass() || !isGenuineIntel()) return false;
  if (!driver(s).open()) return false;
  s.open = true;
  s.family = Vendrak_GetCpuFamily();
  if (s.family == 6) {
    Vendrak_SelectCounterEvent(VENDRAK_EVENT_CLOCKTICKS_P6, 0, true, true);
    Vendrak_SelectCounterEvent(VENDRAK_EVENT_CLOCKTICKS_P6, 1, true, true);
  }
  return s.family > 4;
}

bool Vendrak_CloseCounterDriver() {
  CounterState& s = state();
  std::lock_guard guard(s.lock);
  if (!s.open) return false;
  s.open = false;
  driver(s).close();
  return true;
}

bool Vendrak_SelectCounterEvent(uint32_t code, int counter, bool userMode, bool kernelMode) {
  CounterState& s = state();
  std::lock_guard guard(s.lock);
  if ((counter != 0 && counter != 1) || !s.open) return false;
  if (static_cast<int>(code >> 28) != s.family) return false;
  // Example: 0x60100100 allows only counter 0 (bits 8-15 are 0x01), so asking for counter 1 fails
  // here.
  if ((((code >> 8) & 0xFF) & (1u << counter)) == 0) return false;
  if (s.family == 6) {
    const uint32_t reg = counter == 0 ? VENDRAK_MSR_P6_EVENT_SELECT0 : VENDRAK_MSR_P6_EVENT_SELECT1;
    return driver(s).writeMsr(reg, p6Select(code, userMode, kernelMode));
  }
  return selectP5(driver(s), code, counter, userMode, kernelMode);
}

bool Vendrak_ReadMSR(uint32_t reg, uint64_t* value) {
  CounterState& s = state();
  std::lock_guard guard(s.lock);
  return s.open && value != nullptr && driver(s).readMsr(reg, *value);
}

bool Vendrak_WriteMSR(uint32_t reg, uint32_t low, uint32_t high) {
  CounterState& s = state();
  std::lock_guard guard(s.lock);
  return s.open && driver(s).writeMsr(reg, uint64_t{high} << 32 | low);
}

void Vendrak_ReadEventCounters(uint64_t counts[2]) {
  CounterState& s = state();
  std::lock_guard guard(s.lock);
  counts[0] = counts[1] = 0;
  // On a failed read both counts go back to 0, because a read that fails on counter 1 has already
  // filled counter 0.
  if (s.open && !driver(s).readCounters(counts)) counts[0] = counts[1] = 0;
}

void Vendrak_InitEventTable() {
  CounterState& s = state();
  std::lock_guard guard(s.lock);
  if (s.tableReady) return;
  // Marked ready before the work, so the setup runs once even when no counters exist, and the
  // table then stays null.
  s.tableReady = true;
  Vendrak_ExchangePerformanceSettings(true);
  if (!Vendrak_HasEventCounters()) return;
  s.table = Vendrak_GetEventTable(s.family, &s.rows);
  const VendrakPerformanceSettings settings = Vendrak_GetPerformanceSettings();
  // Stored events missing from the table fall back to its first row; both tables have rows, so the
  // pointer isn't null.
  s.current[0] = *findEvent(s.table, s.rows, settings.event0);
  s.current[1] = *findEvent(s.table, s.rows, settings.event1);
}

const VendrakEventInfo* Vendrak_GetCurrentEventTable(size_t* rows) {
  CounterState& s = state();
  std::lock_guard guard(s.lock);
  if (rows != nullptr) *rows = s.rows;
  return s.table;
}

VendrakEventInfo Vendrak_GetCurrentEvent(int counter) {
  CounterState& s = state();
  std::lock_guard guard(s.lock);
  return counter == 0 || counter == 1 ? s.current[counter] : VendrakEventInfo{};
}

void Vendrak_SetCurrentEvent(int counter, const VendrakEventInfo& event) {
  CounterState& s = state();
  std::lock_guard guard(s.lock);
  if (counter == 0 || counter == 1) s.current[counter] = event;
}
